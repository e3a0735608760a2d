#pragma once
// Identifiers compared by kind and value: the states of a state machine and the ids of the event
// bus. A uid is made from a plain integer or from any enumeration value; it equals another only
// when both are of the same kind and have the same value, so the integer 999 never equals an
// enumeration value and two enumerations never equal each other.
//
// Messages show an enumeration value by name when its enumeration has a name table: a function
// NamesOf(E) found next to the enumeration, returning the names in value order from 0. For a
// room's nested enumeration that is one line in the class:
//
//   enum class States { Idle, Open };
//   friend constexpr auto NamesOf(States) { return std::array{"Idle", "Open"}; }
//
// Without a table, or for a value outside it, the number is shown.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace BriskoGames::NolvexProject {

template <class E>
concept HasEnumNames = std::is_enum_v<E> && requires(E value) {
  NamesOf(value);
};

class Uid {
 public:
  // The empty uid, which operations taking a uid reject.
  Uid() = default;
  Uid(int value) : _kind(typeid(int)), _value(value) {}  // implicit, like the enum form
  template <class E>
  requires std::is_enum_v<E> Uid(E value)  // implicit: rooms pass their enum values as uids
      : _kind(typeid(E)), _value(static_cast<std::int64_t>(value)), _text(&EnumText<E>) {}

  bool IsEmpty() const { return _kind == typeid(void); }
  std::type_index Kind() const { return _kind; }
  std::int64_t Value() const { return _value; }
  // The value's name for an enumeration with a name table, else the number; "" when empty.
  std::string ToString() const {
    if (IsEmpty()) return {};
    return _text ? _text(_value) : std::to_string(_value);
  }

  friend bool operator==(const Uid& a, const Uid& b) { return a._kind == b._kind && a._value == b._value; }

 private:
  template <class E>
  static std::string EnumText(std::int64_t value) {
    if constexpr (HasEnumNames<E>) {
      const auto names = NamesOf(E{});
      if (value >= 0 && static_cast<std::size_t>(value) < std::size(names)) {
        return std::string(std::string_view(names[static_cast<std::size_t>(value)]));
      }
    }
    return std::to_string(value);
  }

  std::type_index _kind = typeid(void);
  std::int64_t _value = 0;
  std::string (*_text)(std::int64_t) = nullptr;  // the same for every value of one kind
};

}  // namespace BriskoGames::NolvexProject

template <>
struct std::hash<BriskoGames::NolvexProject::Uid> {
  std::size_t operator()(const BriskoGames::NolvexProject::Uid& uid) const noexcept {
    return uid.Kind().hash_code() * 31u + std::hash<std::int64_t>()(uid.Value());
  }
};
