// Type codes and introspection data of members made from the lists of events
// (events/EventList.h) and methods (MethodList.h).
#pragma once

#include <string>
#include <type_traits>

#include "EventSinks.h"

namespace kbus {

// The D-Bus type code of a parameter type of the lists.
template <class T>
constexpr char TypeCode() {
    if constexpr (std::is_same_v<T, talvero::Text>) return 's';
    else if constexpr (std::is_same_v<T, double>) return 'd';
    else if constexpr (std::is_same_v<T, int>) return 'i';
    else {
        static_assert(std::is_same_v<T, short>, "a parameter is Text, double, int or short");
        return 'n';
    }
}

// The D-Bus signature of a parameter list written as a function type,
// `void (Text bstrPort, int iBaud)`.
template <class F>
struct SignatureOf;
template <class... P>
struct SignatureOf<void(P...)> {
    static std::string Get() { return std::string{TypeCode<P>()...}; }
};

// Appends one member: `<method name="..."/>`, or its arguments, first those
// of `inTypes` named by `inNames`, then those of `outTypes` named by
// `outNames`. Names come as the lists write them, "(Text bstrPort, int iBaud)"
// or "(bstrPort, iBaud)": the last word of each part. Arguments carry their
// direction when `directions` is set (methods), not for events.
void AppendMemberXml(std::string& xml, const char* name, const std::string& inTypes,
                     const char* inNames, const std::string& outTypes, const char* outNames,
                     bool directions);

}  // namespace kbus
