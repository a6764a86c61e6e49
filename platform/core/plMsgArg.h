// plMsgArg: one insert argument of the message formatter, kept with its type, so that the
// formatter knows how many arguments it was given and what each one is.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

struct plMsgArg {
  enum Kind : uint8_t { SIGNED, UNSIGNED, STRING, FLOATING, POINTER };
  Kind kind = SIGNED;
  bool wide = false;  // an integer of more than 32 bits
  long long number = 0;
  const char* text = nullptr;
  double real = 0.0;

  plMsgArg() = default;
  plMsgArg(const char* s) : kind(STRING), text(s) {}
  plMsgArg(char* s) : kind(STRING), text(s) {}
  plMsgArg(std::nullptr_t) : kind(STRING) {}
  template <typename T>
  requires std::is_integral_v<T> || std::is_enum_v<T> plMsgArg(T v) {
    using U = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
    kind = std::is_signed_v<U> ? SIGNED : UNSIGNED;
    wide = sizeof(U) > 4;
    number = static_cast<long long>(static_cast<U>(v));
  }
  template <typename T>
  requires std::is_floating_point_v<T> plMsgArg(T v) : kind(FLOATING), real(static_cast<double>(v)) {}
  // Any other pointer is an argument of its own kind: it fits no conversion.
  template <typename T>
  plMsgArg(T* p) : kind(POINTER), number(static_cast<long long>(reinterpret_cast<uintptr_t>(p))) {}
};

// The counted argument list a formatting call hands the formatter.
using plMsgArgs = std::span<const plMsgArg>;
