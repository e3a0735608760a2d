#pragma once
// Composite formatting of texts with numbered placeholders, as translators write them:
//
//   Format("Room {0}", 12)                     "Room 12"
//   Format("Progress.Level{0:D3}", 7)          "Progress.Level007"
//   Format("{0:D2}:{1:D2}:{2:D2}", 1, 2, 5)    "01:02:05"
//   Format("{0,5}|{1,-4}|", 42, "ab")          "   42|ab  |"
//   Format("{{{0:F1}}}", 2.25)                 "{2.3}"
//
// A placeholder is {index[,alignment][:format]}. The alignment pads to that many characters
// (negative: on the right). Formats of numbers: D (integers only: at least n digits), X (integers
// only: hexadecimal, two's complement for negatives), F (n decimals, 2 by default), N (as F with
// thousands separators), E (scientific, 6 decimals by default), G (n significant digits; without
// n the shortest text that reads back the same), P (percent, 2 decimals by default), and the
// simple pictures "00", "0.0#", "#,##0". Numbers always use the invariant form (a dot, commas
// for thousands); halves round away from zero. Texts ignore the format. "{{" and "}}" stand for
// braces.
//
// A malformed pattern, an index without an argument or a format that does not fit the argument
// throws FormatError; nothing is read out of range. So that a broken text cannot ask for huge
// output, precisions above 99, alignments above 1000 and indexes of more than six digits fail too. SafeFormat is the
// form for patterns that come from data (translations): it logs the error as a warning and returns the pattern
// unchanged.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class FormatError : public std::runtime_error {
 public:
  FormatError(const std::string& message, std::size_t position);
  // Offset in the pattern where the fault was found.
  std::size_t Position() const { return position_; }

 private:
  std::size_t position_;
};

// One argument: an integer, a floating-point number or a text.
class FormatArg {
 public:
  enum class Kind : uint8_t { Signed, Unsigned, Floating, Text };

  template <std::integral T>
  requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char> && !std::is_same_v<T, char8_t>)
      FormatArg(T value)  // implicit: arguments are passed as they are
      : bits_(static_cast<int>(sizeof(T) * 8)) {
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::Signed;
      signed_ = static_cast<int64_t>(value);
    } else {
      kind_ = Kind::Unsigned;
      unsigned_ = static_cast<uint64_t>(value);
    }
  }
  template <std::floating_point T>
  FormatArg(T value) : kind_(Kind::Floating), floating_(static_cast<double>(value)) {}
  FormatArg(std::string value) : kind_(Kind::Text), text_(std::move(value)) {}
  FormatArg(std::string_view value) : kind_(Kind::Text), text_(value) {}
  FormatArg(const char* value) : kind_(Kind::Text), text_(value ? value : "") {}
  // A bool or a char is almost always a mistake here; say what is meant instead.
  FormatArg(bool) = delete;
  FormatArg(char) = delete;

  Kind GetKind() const { return kind_; }
  int64_t Signed() const { return signed_; }
  uint64_t Unsigned() const { return unsigned_; }
  double Floating() const { return floating_; }
  const std::string& Text() const { return text_; }
  // Width of the integer type the argument came from (hexadecimal of negatives).
  int Bits() const { return bits_; }

 private:
  Kind kind_ = Kind::Signed;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
  double floating_ = 0;
  std::string text_;
  int bits_ = 64;
};

std::string Format(std::string_view pattern, std::span<const FormatArg> args);

template <class... Args>
requires(std::constructible_from<FormatArg, const Args&>&&...) std::string
    Format(std::string_view pattern, const Args&... args) {
  const FormatArg list[sizeof...(Args) + 1] = {FormatArg(args)..., FormatArg(0)};
  return Format(pattern, std::span<const FormatArg>(list, sizeof...(Args)));
}

// Format that never throws a FormatError: the fault is logged and the pattern returned as it is.
std::string SafeFormat(std::string_view pattern, std::span<const FormatArg> args);

template <class... Args>
requires(std::constructible_from<FormatArg, const Args&>&&...) std::string
    SafeFormat(std::string_view pattern, const Args&... args) {
  const FormatArg list[sizeof...(Args) + 1] = {FormatArg(args)..., FormatArg(0)};
  return SafeFormat(pattern, std::span<const FormatArg>(list, sizeof...(Args)));
}

}  // namespace engine
