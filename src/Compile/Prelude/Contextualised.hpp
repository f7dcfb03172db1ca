#pragma once

#include <string>
#include <utility>

namespace quorlan {

// An object paired with the context it must be read in (the type checker stores its constraints
// this way, with the context they were made in).
template <class Object, class Context>
struct Contextualised {
    Object objectIn;
    Context contextOf;

    friend bool operator==(const Contextualised&, const Contextualised&) = default;
};

template <class Object, class Context>
Contextualised<Object, Context> WithContext(Object object, Context context) {
    return Contextualised<Object, Context>{std::move(object), std::move(context)};
}

template <class Object, class Context>
const Object& objectIn(const Contextualised<Object, Context>& value) {
    return value.objectIn;
}

template <class Object, class Context>
const Context& contextOf(const Contextualised<Object, Context>& value) {
    return value.contextOf;
}

// f applied to the object; the context unchanged.
template <class Object, class Context, class F>
auto mapObject(F&& f, const Contextualised<Object, Context>& value) {
    return WithContext(f(value.objectIn), value.contextOf);
}

// f applied to the context; the object unchanged.
template <class Object, class Context, class F>
auto mapContextOf(F&& f, const Contextualised<Object, Context>& value) {
    return WithContext(value.objectIn, f(value.contextOf));
}

// The debug form, given the debug forms of the object and the context:
// WithContext {objectIn = <object>, contextOf = <context>}, in parentheses when it stands as an
// argument of another debug form.
inline std::string showContextualised(const std::string& object, const std::string& context,
                                      bool asArgument = false) {
    std::string body = "WithContext {objectIn = " + object + ", contextOf = " + context + "}";
    return asArgument ? "(" + body + ")" : body;
}

// The debug form of a contextualised value whose object and context have `show` forms.
template <class Object, class Context>
std::string show(const Contextualised<Object, Context>& value, bool asArgument = false) {
    return showContextualised(show(value.objectIn), show(value.contextOf), asArgument);
}

}  // namespace quorlan
