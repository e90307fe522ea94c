#pragma once

// The WebKit helper processes below this process, for tests and benchmarks that check that a view's
// processes come and go with it, and for the deletion of a store, which waits until no engine process holds
// a file in it. Read from /proc: the web process may sit inside bubblewrap, so the whole tree of descendants
// is walked.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace ombrix::platform::gtk {

enum class EngineProcess { web, network };

// The pids of this process's descendants of that kind.
inline std::set<int> engine_processes(EngineProcess kind)
{
    std::map<int, int> parent_of;
    std::map<int, std::string> name_of;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            int pid = std::atoi(entry->d_name);
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            if (!std::getline(stat, line))
                continue;
            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            auto open = line.find('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
                continue;
            name_of[pid] = line.substr(open + 1, close - open - 1);
            char state = 0;
            int ppid = 0;
            if (std::sscanf(line.c_str() + close + 2, "%c %d", &state, &ppid) == 2 && state != 'Z')
                parent_of[pid] = ppid;
        }
        ::closedir(proc);
    }
    const char* prefix = kind == EngineProcess::web ? "WebKitWebProces" : "WebKitNetworkPr";
    int self = ::getpid();
    std::set<int> found;
    for (auto& [pid, ppid] : parent_of) {
        if (name_of[pid].rfind(prefix, 0) != 0)
            continue;
        for (int p = ppid, hops = 0; p > 1 && hops < 64; ++hops) {
            if (p == self) {
                found.insert(pid);
                break;
            }
            auto it = parent_of.find(p);
            if (it == parent_of.end())
                break;
            p = it->second;
        }
    }
    return found;
}

// Whether a network or web process below this one has a file open inside `folder`. The network process keeps
// a store's databases open until it has closed the store's session, which it does some time after the view,
// its context and its data manager have gone, and it writes there until then.
inline bool engine_holds_files_in(const std::filesystem::path& folder)
{
    const std::string inside = (folder.lexically_normal() / "").string();
    for (auto kind : {EngineProcess::network, EngineProcess::web}) {
        for (int pid : engine_processes(kind)) {
            std::error_code ec;
            std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec);
            for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
                std::error_code unreadable;
                auto target = std::filesystem::read_symlink(it->path(), unreadable);
                if (!unreadable && target.string().starts_with(inside))
                    return true;
            }
        }
    }
    return false;
}

} // namespace ombrix::platform::gtk
