/*
 * Builds the D-Bus introspection XML for one member. AppendMemberXml writes the method element;
 * AppendArgs writes one arg per type code; NthName takes that argument's name from a parenthesised
 * name list.
 */
#include "Introspection.h"

#include <cctype>

namespace kbus {

namespace {

// The last word of each comma-separated part of "(a b, c d)".
std::string NthName(const char* list, std::size_t n) {
    std::string names(list);
    if (names.size() >= 2 && names.front() == '(' && names.back() == ')') {
        names = names.substr(1, names.size() - 2);
    }
    std::size_t from = 0;
    // Skips `n` commas; with fewer than `n` commas `from` becomes npos and the name is empty.
    for (std::size_t i = 0; i < n && from != std::string::npos; ++i) {
        from = names.find(',', from);
        if (from != std::string::npos) ++from;
    }
    if (from == std::string::npos) return {};
    std::size_t to = names.find(',', from);
    if (to == std::string::npos) to = names.size();
    while (to > from && std::isspace(static_cast<unsigned char>(names[to - 1]))) --to;
    std::size_t start = to;
    while (start > from && (std::isalnum(static_cast<unsigned char>(names[start - 1])) ||
                            names[start - 1] == '_')) {
        --start;
    }
    return names.substr(start, to - start);
}

void AppendArgs(std::string& xml, const std::string& types, const char* names,
                const char* direction) {
    for (std::size_t i = 0; i < types.size(); ++i) {
        // Each type code is a single character, so `types[i]` is one argument.
        xml += "      <arg name=\"" + NthName(names, i) + "\" type=\"" + types[i] + "\"";
        if (direction) xml += std::string(" direction=\"") + direction + "\"";
        xml += "/>\n";
    }
}

}  // namespace

void AppendMemberXml(std::string& xml, const char* name, const std::string& inTypes,
                     const char* inNames, const std::string& outTypes, const char* outNames,
                     bool directions) {
    xml += std::string("    <method name=\"") + name + "\"";
    // With no arguments at all the element closes itself.
    if (inTypes.empty() && outTypes.empty()) {
        xml += "/>\n";
        return;
    }
    xml += ">\n";
    AppendArgs(xml, inTypes, inNames, directions ? "in" : nullptr);
    AppendArgs(xml, outTypes, outNames, directions ? "out" : nullptr);
    xml += "    </method>\n";
}

}  // namespace kbus
