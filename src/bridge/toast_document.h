#pragma once

// The document of a toast as the Windows toast platform takes it (the ToastGeneric template): built as a
// tree of nodes, and written out as XML text.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrix {

struct ToastDescription {
    struct Action {
        std::string arguments;
        std::string content;
    };
    struct Header {
        std::string service_id;
        std::string service_name;
    };
    std::string title;
    std::string body;
    std::vector<Action> actions;
    std::optional<std::string> icon_path;
    std::optional<Header> header;
    bool silent = false;
};

struct XmlNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes; // in order
    std::optional<std::string> text;
    std::vector<XmlNode> children;
};

inline constexpr std::string_view COPY_CODE_ARGUMENT = "copy-code";

// The toast element: header, visual (icon, title, body), actions and audio, in that order; the texts go in
// as text nodes, so markup in a page's title shows as written.
XmlNode toast_xml(const ToastDescription& toast);

// XML text of the node, attributes in their order, "&", "<", ">" and '"' escaped.
std::string xml_text(const XmlNode& node);

// "file://" and the absolute path with every byte but unreserved ones and "/" percent-encoded, so that
// "#", "%" and spaces in a folder name survive.
std::string file_uri(std::string_view path);

} // namespace ombrix
