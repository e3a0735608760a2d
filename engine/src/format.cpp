/*
 * Expands patterns such as "{0,5:F2}" into text. Format scans the pattern once from left to right,
 * hands each placeholder's format and argument to an ItemFormatter, then pads the result and
 * appends it. Apart from plain, D and X integers, numbers travel as a Decimal, so that rounding
 * happens on decimal digits before the text builders lay them out. Those builders don't round, so
 * rounding has to come first. A malformed pattern throws FormatError with its position; SafeFormat
 * turns that into a warning and returns the pattern as it stands.
 */
#include "engine/format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "engine/log.h"

namespace engine {
namespace {

// Limits that keep a broken translation from asking for megabytes of padding.
constexpr int kMaxPrecision = 99;
constexpr int kMaxAlignment = 1000;
// Digits are counted with leading zeros, so "{0000001}" is refused although its value is small.
constexpr std::size_t kMaxIndexDigits = 6;

// A non-negative decimal number: digits without leading or trailing zeros (none for zero), and
// how many of them stand before the decimal point (may be negative or beyond the digits).
struct Decimal {
  // The value is 0.digits times ten to the power of point: 1234.5 is "12345" with point 4, and
  // 0.05 is "5" with point -1.
  std::string digits;
  int point = 0;
  bool negative = false;

  bool IsZero() const { return digits.empty(); }
  // Any index outside the stored digits reads as '0', which lets callers ask for padding on either
  // side without a range check.
  char DigitAt(int index) const {
    return index >= 0 && index < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(index)] : '0';
  }
  // Restores the digit rule above. Each leading zero removed moves the point one place left: "050"
  // with point 1 becomes "5" with point 0, still 0.5.
  void Trim() {
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    std::size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0') ++lead;
    digits.erase(0, lead);
    point -= static_cast<int>(lead);
    if (digits.empty()) point = 0;
  }
  // Keeps the first `keep` digits, rounding half away from zero on the exact value.
  void RoundAt(int keep) {
    if (keep >= static_cast<int>(digits.size())) return;
    // With a negative count the first digit lies at least one place below the rounding unit, so
    // the value is under a tenth of it and becomes zero. A count of 0 goes on, because the first
    // digit alone can still round up: 0.7 becomes 1.
    if (keep < 0) {
      digits.clear();
      point = 0;
      return;
    }
    bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    if (up) {
      int i = keep - 1;
      for (; i >= 0; --i) {
        char& d = digits[static_cast<std::size_t>(i)];
        if (d == '9') {
          d = '0';
        } else {
          ++d;
          break;
        }
      }
      // The carry ran past the first digit. 9.96 kept to two digits turns "99" into "00", then
      // "100" with point 2, which Trim shortens to "1", meaning 10.
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        ++point;
      }
    }
    Trim();
  }
};

// Trailing zeros are trimmed and live on in the point: 1500 is "15" with point 4.
Decimal FromInteger(uint64_t magnitude, bool negative) {
  Decimal d;
  d.negative = negative;
  d.digits = std::to_string(magnitude);
  d.point = static_cast<int>(d.digits.size());
  d.Trim();
  if (d.IsZero()) d.negative = false;
  return d;
}

// From a mantissa "d.ddd" and an exponent as std::to_chars writes them in scientific form.
Decimal FromScientific(std::string_view text, bool negative) {
  Decimal d;
  d.negative = negative;
  std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  int exponent = 0;
  // std::from_chars accepts a minus sign but not a plus, so the plus is stepped over.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  for (char c : mantissa) {
    if (c != '.') d.digits += c;
  }
  // The mantissa has one digit before its point, hence the added one: "1.5e+03" gives "15" with
  // point 4.
  d.point = exponent + 1;
  d.Trim();
  return d;
}

// The exact decimal value of a finite double: every double has at most 767 significant digits.
Decimal ExactDecimal(double value) {
  // Room for the leading digit, the point, 770 decimals and the exponent. The sign is passed
  // separately, and since -0.0 < 0 is false, negative zero comes out unsigned.
  char buffer[1024];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 770);
  return FromScientific(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), value < 0);
}

// The fewest digits that read back as the same double.
Decimal ShortestDecimal(double value) {
  // 0.1 gives the single digit 1 here, while ExactDecimal gives the 55 digits of the stored binary
  // value.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  return FromScientific(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), value < 0);
}

// A comma goes in wherever the digits still to come are a multiple of three, so 1234567 becomes
// 1,234,567. Padding zeros count as digits too.
std::string Group(const std::string& integer) {
  std::string out;
  int n = static_cast<int>(integer.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += integer[static_cast<std::size_t>(i)];
  }
  return out;
}

// The integer part and `decimals` digits after the point, already rounded.
std::string FixedText(const Decimal& d, int decimals, bool grouping, int minInteger = 1) {
  // Digits beyond `decimals` are simply left out, so an unrounded value would be cut short. A
  // negative point needs no special case: "5" with point -1 and two decimals reads indexes -1 and
  // 0, giving "0.05".
  std::string integer;
  for (int i = 0; i < d.point; ++i) integer += d.DigitAt(i);
  while (static_cast<int>(integer.size()) < minInteger) integer.insert(integer.begin(), '0');
  std::string out = grouping ? Group(integer) : integer;
  if (decimals > 0) {
    out += '.';
    for (int i = 0; i < decimals; ++i) out += d.DigitAt(d.point + i);
  }
  return out;
}

// The sign is written for positive exponents too: 5 with three digits is "E+005".
std::string ExponentText(int exponent, char letter, int minDigits) {
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
  return std::string(1, letter) + (exponent < 0 ? '-' : '+') + digits;
}

// Expects the rounded value, because the sign is dropped only when no digits are left: -0.004 to
// two decimals is "0.00".
std::string WithSign(const Decimal& d, std::string text) {
  // A value that rounds to zero shows no sign.
  return d.negative && !d.IsZero() ? "-" + text : text;
}

std::string Scientific(Decimal d, int decimals, char letter) {
  d.RoundAt(decimals + 1);
  // Read after rounding, which can raise it: 9.99 to one decimal becomes 10 and prints as
  // "1.0E+001".
  int exponent = d.IsZero() ? 0 : d.point - 1;
  std::string out(1, d.DigitAt(0));
  if (decimals > 0) {
    out += '.';
    for (int i = 1; i <= decimals; ++i) out += d.DigitAt(i);
  }
  return WithSign(d, out + ExponentText(exponent, letter, 3));
}

// General form: fixed while the exponent lies in (-5, limit), scientific otherwise.
std::string General(const Decimal& d, int limit, char letter) {
  if (d.IsZero()) return "0";
  int exponent = d.point - 1;
  int count = static_cast<int>(d.digits.size());
  std::string out;
  if (exponent > -5 && exponent < limit) {
    // The point may be negative, which adds the zeros after the decimal point: 0.00012 is "12"
    // with point -3, so it needs five decimals.
    int decimals = count > d.point ? count - d.point : 0;
    out = FixedText(d, decimals, false);
  } else {
    out = d.digits.substr(0, 1);
    if (count > 1) out += "." + d.digits.substr(1);
    out += ExponentText(exponent, letter, 2);
  }
  return WithSign(d, out);
}

// What a picture asks for, as counts. A hash before the point leaves no trace here, and a comma
// anywhere before the point turns grouping on.
struct Picture {
  int minInteger = 0;
  int minDecimals = 0;
  int maxDecimals = 0;
  bool grouping = false;
};

// "00", "0.0#", "#,##0": zeros always show, hashes only when they carry a digit.
std::optional<Picture> ParsePicture(std::string_view format) {
  Picture p;
  std::size_t dot = format.find('.');
  std::string_view integer = format.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : format.substr(dot + 1);
  for (char c : integer) {
    if (c == '0')
      ++p.minInteger;
    else if (c == ',')
      p.grouping = true;
    else if (c != '#')
      return std::nullopt;
  }
  bool hashSeen = false;
  for (char c : fraction) {
    // A zero after a hash is refused, as in "0.#0", since the required decimals must come first. A
    // second point is refused here as well.
    if (c == '0' && !hashSeen) {
      ++p.minDecimals;
    } else if (c == '#') {
      hashSeen = true;
    } else {
      return std::nullopt;
    }
    ++p.maxDecimals;
  }
  return p;
}

std::string PictureText(Decimal d, const Picture& p) {
  // Rounds to the most decimals allowed, then drops trailing zeros down to the required count: 1.5
  // under "0.0##" starts with three decimals and ends as "1.5".
  d.RoundAt(d.point + p.maxDecimals);
  int decimals = p.maxDecimals;
  while (decimals > p.minDecimals && d.DigitAt(d.point + decimals - 1) == '0') --decimals;
  // Without a zero before the point, a value below one has no integer digits: "#.#" of 0.5 is ".5".
  return WithSign(d, FixedText(d, decimals, p.grouping, p.minInteger));
}

// Applies one placeholder's format to one argument. It holds only a view into the pattern, so it
// must not outlive it; the position serves error messages alone.
class ItemFormatter {
 public:
  ItemFormatter(std::string_view format, std::size_t position) : format_(format), position_(position) {}

  std::string Apply(const FormatArg& arg) const {
    switch (arg.GetKind()) {
      // Text ignores the format altogether, so even an invalid one raises no error here.
      case FormatArg::Kind::Text: return arg.Text();
      case FormatArg::Kind::Floating: return Floating(arg.Floating());
      case FormatArg::Kind::Signed: {
        int64_t value = arg.Signed();
        // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating
        // it directly would overflow. The raw bits go along for hexadecimal output.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        return Integer(magnitude, value < 0, static_cast<uint64_t>(value), arg.Bits());
      }
      case FormatArg::Kind::Unsigned: break;
    }
    return Integer(arg.Unsigned(), false, arg.Unsigned(), arg.Bits());
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw FormatError(what + " \"" + std::string(format_) + "\"", position_);
  }

  // A standard format: one letter and an optional precision.
  bool Standard(char& letter, std::optional<int>& precision) const {
    // False means the format is empty or doesn't start with a letter, and the outputs are
    // untouched. Once a letter is found, anything but digits after it throws.
    if (format_.empty() || !std::isalpha(static_cast<unsigned char>(format_[0]))) return false;
    letter = format_[0];
    std::string_view digits = format_.substr(1);
    if (digits.empty()) return true;
    for (char c : digits) {
      if (c < '0' || c > '9') Fail("invalid format");
    }
    // Leading zeros count here, so "F002" is refused.
    if (digits.size() > 2) Fail("precision above 99 in format");
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value > kMaxPrecision) Fail("precision above 99 in format");
    // Stays unset when no digits were given, which keeps "F" (two decimals) apart from "F0"
    // (none).
    precision = value;
    return true;
  }

  std::string Integer(uint64_t magnitude, bool negative, uint64_t raw, int bits) const {
    char letter = 0;
    std::optional<int> precision;
    if (format_.empty()) return (negative ? "-" : "") + std::to_string(magnitude);
    if (!Standard(letter, precision)) return WithPicture(FromInteger(magnitude, negative));
    switch (letter) {
      case 'D':
      case 'd': {
        // Zeros pad the digits and the sign is added afterwards, so -5 under D3 is "-005".
        std::string digits = std::to_string(magnitude);
        while (static_cast<int>(digits.size()) < precision.value_or(0)) digits.insert(digits.begin(), '0');
        return (negative ? "-" : "") + digits;
      }
      case 'X':
      case 'x': {
        uint64_t value = raw;
        // Drops the sign extension: -1 held in 8 bits prints as FF, not as sixteen Fs. Shifting by
        // 64 would be undefined, so full-width values skip this.
        if (bits < 64) value &= (uint64_t{1} << bits) - 1;
        char buffer[32];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
        std::string digits(buffer, end);
        if (letter == 'X') {
          for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        while (static_cast<int>(digits.size()) < precision.value_or(0)) digits.insert(digits.begin(), '0');
        return digits;
      }
      case 'G':
      case 'g':
        // Without a precision the integer keeps all its digits and never turns to scientific form.
        if (!precision || *precision == 0) return (negative ? "-" : "") + std::to_string(magnitude);
        break;
      default: break;
    }
    return Number(FromInteger(magnitude, negative), letter, precision);
  }

  std::string Floating(double value) const {
    // These two have no digits to lay out, so they are answered before the format is even looked
    // at.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char letter = 0;
    std::optional<int> precision;
    // The limit of 15 makes 1e14 print in full and 1e15 print as "1E+15".
    if (format_.empty()) return General(ShortestDecimal(value), 15, 'E');
    // Pictures and precisions round the exact value, so 2.675 under F2 gives 2.67: the stored
    // double lies slightly below 2.675.
    if (!Standard(letter, precision)) return WithPicture(ExactDecimal(value));
    if (letter == 'D' || letter == 'd' || letter == 'X' || letter == 'x') Fail("integer format for a number");
    if ((letter == 'G' || letter == 'g') && (!precision || *precision == 0)) {
      return General(ShortestDecimal(value), 15, letter == 'g' ? 'e' : 'E');
    }
    return Number(ExactDecimal(value), letter, precision);
  }

  std::string Number(Decimal d, char letter, std::optional<int> precision) const {
    switch (letter) {
      case 'F':
      case 'f':
      case 'N':
      case 'n': {
        int decimals = precision.value_or(2);
        // The digits before the point plus the decimals wanted is how many leading digits survive.
        d.RoundAt(d.point + decimals);
        return WithSign(d, FixedText(d, decimals, letter == 'N' || letter == 'n'));
      }
      case 'P':
      case 'p': {
        int decimals = precision.value_or(2);
        // Moving the point two places multiplies by 100 without any arithmetic error. Zero must
        // keep point 0, or it would show two integer digits.
        if (!d.IsZero()) d.point += 2;
        d.RoundAt(d.point + decimals);
        return WithSign(d, FixedText(d, decimals, true) + " %");
      }
      case 'E':
      case 'e': return Scientific(std::move(d), precision.value_or(6), letter);
      case 'G':
      case 'g': {
        // Both callers deal with a missing or zero precision before coming here, so the value is
        // present. It is also the limit for fixed form: 1234 under G2 becomes "1.2E+03".
        int digits = *precision;
        d.RoundAt(digits);
        return General(d, digits, letter == 'g' ? 'e' : 'E');
      }
      default: Fail("unknown format");
    }
  }

  std::string WithPicture(Decimal d) const {
    std::optional<Picture> p = ParsePicture(format_);
    if (!p) Fail("unknown format");
    return PictureText(std::move(d), *p);
  }

  std::string_view format_;
  std::size_t position_;
};

// Counts the bytes that aren't UTF-8 continuation bytes (binary 10xxxxxx), so that alignment goes
// by characters: a two-byte letter counts as one.
std::size_t CodePoints(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// The position is a byte offset into the pattern and is also appended to the message.
FormatError::FormatError(const std::string& message, std::size_t position)
    : std::runtime_error(message + " at " + std::to_string(position)), position_(position) {}

std::string Format(std::string_view pattern, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  const std::size_t n = pattern.size();
  std::size_t i = 0;
  auto skipSpaces = [&] {
    while (i < n && pattern[i] == ' ') ++i;
  };
  while (i < n) {
    char c = pattern[i];
    if (c == '}') {
      if (i + 1 < n && pattern[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      throw FormatError("unmatched '}'", i);
    }
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < n && pattern[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    // Remembered so that most placeholder errors point at the opening brace.
    const std::size_t start = i++;
    // Index.
    std::size_t digitsStart = i;
    while (i < n && IsDigit(pattern[i])) ++i;
    if (i == digitsStart) throw FormatError("placeholder without an index", start);
    if (i - digitsStart > kMaxIndexDigits) throw FormatError("placeholder index too large", start);
    std::size_t index = 0;
    std::from_chars(pattern.data() + digitsStart, pattern.data() + i, index);
    skipSpaces();
    // Alignment.
    int alignment = 0;
    if (i < n && pattern[i] == ',') {
      ++i;
      skipSpaces();
      bool left = false;
      if (i < n && pattern[i] == '-') {
        left = true;
        ++i;
      }
      std::size_t widthStart = i;
      while (i < n && IsDigit(pattern[i])) ++i;
      if (i == widthStart) throw FormatError("placeholder alignment without a number", start);
      // The digit count is checked before parsing, so the number is at most 9999 and fits an int.
      // The real limit is applied after that.
      if (i - widthStart > 4) throw FormatError("placeholder alignment too large", start);
      std::from_chars(pattern.data() + widthStart, pattern.data() + i, alignment);
      if (alignment > kMaxAlignment) throw FormatError("placeholder alignment too large", start);
      if (left) alignment = -alignment;
      skipSpaces();
    }
    // Format.
    std::string_view format;
    if (i < n && pattern[i] == ':') {
      std::size_t formatStart = ++i;
      // The format is taken as written, spaces included, up to the first closing brace, so it
      // can't contain a brace itself.
      while (i < n && pattern[i] != '}') {
        if (pattern[i] == '{') throw FormatError("'{' inside a placeholder", i);
        ++i;
      }
      format = pattern.substr(formatStart, i - formatStart);
    }
    // Stray characters after the index or alignment, as in "{0 x}", end up here too.
    if (i >= n || pattern[i] != '}') throw FormatError("unclosed placeholder", start);
    ++i;
    // Checked once the placeholder is known to be well formed, so a syntax error is reported ahead
    // of a missing argument.
    if (index >= args.size()) {
      throw FormatError(
          "placeholder {" + std::to_string(index) + "} without an argument (" + std::to_string(args.size()) + " given)",
          start);
    }
    std::string text = ItemFormatter(format, start).Apply(args[index]);
    std::size_t width = static_cast<std::size_t>(alignment < 0 ? -alignment : alignment);
    std::size_t length = CodePoints(text);
    // Longer text is never cut. With 12, "{0,5}" puts three spaces before it and "{0,-5}" puts
    // them after.
    if (length < width) {
      std::string pad(width - length, ' ');
      text = alignment < 0 ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

// Only FormatError is handled; other exceptions pass through. The returned pattern keeps its
// placeholders and doubled braces.
std::string SafeFormat(std::string_view pattern, std::span<const FormatArg> args) {
  try {
    return Format(pattern, args);
  } catch (const FormatError& e) {
    Log::Warning("Format: " + std::string(e.what()) + " in \"" + std::string(pattern) + "\"");
    return std::string(pattern);
  }
}

}  // namespace engine
