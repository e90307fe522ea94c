/*
 * Turns a toast description into a small tree of nodes and the tree into XML text. Building and
 * writing are separate steps: the tree holds raw strings, and escaping happens once, when the text
 * is written. Paths of icons pass through the URI encoder while the tree is built, so their
 * percent signs are already in place by then.
 */
#include "bridge/toast_document.h"

namespace ombrix {

XmlNode toast_xml(const ToastDescription& toast)
{
    XmlNode root{.name = "toast", .attributes = {{"duration", "short"}}};
    if (toast.header)
        root.children.push_back({.name = "header",
                                 .attributes = {{"id", toast.header->service_id},
                                                {"title", toast.header->service_name},
                                                {"arguments", "svc=" + toast.header->service_id}}});
    XmlNode binding{.name = "binding", .attributes = {{"template", "ToastGeneric"}}};
    if (toast.icon_path)
        binding.children.push_back(
            {.name = "image", .attributes = {{"placement", "appLogoOverride"}, {"src", file_uri(*toast.icon_path)}}});
    // Both texts are added even when empty. Their order is what tells title from body, so leaving
    // out an empty title would move the body into its place.
    binding.children.push_back({.name = "text", .text = toast.title});
    binding.children.push_back({.name = "text", .text = toast.body});
    root.children.push_back({.name = "visual", .children = {std::move(binding)}});
    // An empty list gives no actions element at all, rather than an empty one.
    if (!toast.actions.empty()) {
        XmlNode actions{.name = "actions"};
        for (const auto& a : toast.actions)
            actions.children.push_back({.name = "action",
                                        .attributes = {{"content", a.content},
                                                       {"arguments", a.arguments},
                                                       {"activationType", "foreground"}}});
        root.children.push_back(std::move(actions));
    }
    if (toast.silent)
        root.children.push_back({.name = "audio", .attributes = {{"silent", "true"}}});
    return root;
}

namespace {

// One pass over the input, so an entity just written is not escaped again; "&lt;" in the input
// becomes "&amp;lt;" and shows as typed.
void append_escaped(std::string& out, std::string_view text, bool attribute)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (attribute) {
                out += "&quot;";
                break;
            }
            // In text content a quote needs no escape and is copied as it is.
            [[fallthrough]];
        default: out.push_back(c);
        }
    }
}

// Names go out unescaped, so they must be valid XML names. Text precedes child elements.
void append_node(std::string& out, const XmlNode& node)
{
    out += '<';
    out += node.name;
    for (const auto& [name, value] : node.attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        append_escaped(out, value, true);
        out += '"';
    }
    // A text that is present but empty still gets an opening and a closing tag; the short form is
    // for nodes with neither text nor children.
    if (!node.text && node.children.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    if (node.text)
        append_escaped(out, *node.text, false);
    for (const auto& child : node.children)
        append_node(out, child);
    out += "</";
    out += node.name;
    out += '>';
}

} // namespace

std::string xml_text(const XmlNode& node)
{
    std::string out;
    append_node(out, node);
    return out;
}

std::string file_uri(std::string_view path)
{
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string out = "file://";
    if (path.empty() || path.front() != '/')
        out += '/';
    for (char ch : path) {
        // Where char is signed, a byte such as 0xC3 would be negative and its shifted value would
        // index outside HEX. As unsigned it gives 12 and 3, thus "%C3".
        auto c = static_cast<unsigned char>(ch);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xf]);
        }
    }
    return out;
}

} // namespace ombrix
