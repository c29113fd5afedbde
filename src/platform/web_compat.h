// Lumivex: what the C++ library of the WebAssembly tool chain lacks of
// C++20, given in its place. The build for that target includes this
// header ahead of every source; a library that has them is left alone.
#pragma once

#include <charconv>
#include <memory>
#include <type_traits>
#include <version>

#ifdef __EMSCRIPTEN__
namespace std {

#ifndef __cpp_lib_bit_cast
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>);
  return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t count) {
  return unique_ptr<T>(new remove_extent_t<T>[count]);
}
template <class T>
requires(!is_array_v<T>) unique_ptr<T> make_unique_for_overwrite() { return unique_ptr<T>(new T); }
#endif

#if !defined(__cpp_lib_to_chars)
// No decimal reading into a double: the caller's strtod, which rounds the
// same way, reads every number.
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  (void)last;
  (void)value;
  return {first, errc::invalid_argument};
}
#endif

}  // namespace std
#endif
