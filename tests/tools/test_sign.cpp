// ombrix-test-sign: minisign keys and signatures for the scenario tests, made fresh for each run.
//
//   ombrix-test-sign key <secret file>                      makes a key; prints its public key (base64)
//   ombrix-test-sign sign <secret file> <file> <comment>    prints the file's signature (base64)

#include "updater/test_signer.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string read_all(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    using ombrix::updater::testing::TestKey;
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "key" && argc == 3) {
        TestKey key;
        std::ofstream(argv[2], std::ios::binary | std::ios::trunc) << key.secret_text();
        std::cout << key.public_key() << "\n";
        return 0;
    }
    if (what == "sign" && argc == 5) {
        TestKey key(read_all(argv[2]));
        std::cout << key.sign(read_all(argv[3]), argv[4]) << "\n";
        return 0;
    }
    std::cerr << "usage: ombrix-test-sign key <secret> | sign <secret> <file> <trusted comment>\n";
    return 2;
}
