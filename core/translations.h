#pragma once
// The translation service: the current language, the text of a key, language switching with
// listeners, the label that follows the language, and the keys that code builds.
//
// Every visible text is fetched by key from the engine's localization table (engine/localization.h);
// the texts themselves are data under assets/translations/. A text that takes numbers is a
// composite format ("Room {0}"); format it with FormatTranslatedText, which never throws on a
// broken translation.
#include <array>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/component.h"
#include "engine/format.h"
#include "engine/handle.h"
#include "engine/localization.h"

namespace engine {
class TextRenderer;
}

namespace BriskoGames::NolvexProject {

// An argument-less handler that an equal one removes again: handlers made by Of from the same
// object and member function are equal; any other handler is equal only to its own copies.
class LanguageSwitchHandler {
 public:
  LanguageSwitchHandler() = default;
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, LanguageSwitchHandler> && std::invocable<F&>)
      LanguageSwitchHandler(F function) {  // implicit: a lambda passes as a handler
    std::function<void()> wrapped(std::move(function));
    if (wrapped) _target = std::make_shared<FunctionTarget>(std::move(wrapped));
  }

  template <class T>
  static LanguageSwitchHandler Of(T* object, void (T::*method)()) {
    LanguageSwitchHandler handler;
    if (object && method) handler._target = std::make_shared<MemberTarget<T>>(object, method);
    return handler;
  }

  explicit operator bool() const { return _target != nullptr; }
  void operator()() const {
    if (_target) _target->Invoke();
  }
  friend bool operator==(const LanguageSwitchHandler& a, const LanguageSwitchHandler& b) {
    if (a._target == b._target) return true;
    return a._target && b._target && a._target->Equals(*b._target);
  }

 private:
  struct Target {
    virtual ~Target() = default;
    virtual void Invoke() const = 0;
    virtual bool Equals(const Target& other) const { return this == &other; }
  };
  struct FunctionTarget final : Target {
    explicit FunctionTarget(std::function<void()> f) : function(std::move(f)) {}
    void Invoke() const override { function(); }
    std::function<void()> function;
  };
  template <class T>
  struct MemberTarget final : Target {
    MemberTarget(T* o, void (T::*m)()) : object(o), method(m) {}
    void Invoke() const override { (object->*method)(); }
    bool Equals(const Target& other) const override {
      const auto* same = dynamic_cast<const MemberTarget*>(&other);
      return same && same->object == object && same->method == method;
    }
    T* object;
    void (T::*method)();
  };

  std::shared_ptr<const Target> _target;
};

// Switch handlers: starts as a single no-op; adding appends, removing takes out the last equal
// handler; a run calls the handlers present when it began.
class LanguageSwitchChain {
 public:
  LanguageSwitchChain();
  void Add(LanguageSwitchHandler handler);
  void Remove(const LanguageSwitchHandler& handler);
  void Invoke() const;
  std::size_t Count() const { return _handlers->size(); }

 private:
  std::shared_ptr<const std::vector<LanguageSwitchHandler>> _handlers;
};

class ITranslationsController {
 public:
  virtual ~ITranslationsController() = default;

  // The current language. Throws std::runtime_error when the localization's current language
  // is not a name of engine::SystemLanguage.
  virtual engine::SystemLanguage Language() const = 0;
  // The text of the key in the current language (right-to-left fixed, digits as they are),
  // parameters not applied. A missing key gives the key itself.
  virtual std::string GetTranslatedText(const std::string& key) const = 0;
  // Makes the language current, runs the switch handlers, then raises Events::TranslationChanged
  // with the language as argument.
  virtual void ChangeLanguage(engine::SystemLanguage language) = 0;
  // The next enabled language of the table (the first after the last, or when the current one
  // is not among them); then as above. Throws std::logic_error without an enabled language.
  virtual void ChangeLanguage() = 0;
  virtual void AddOnSwitchLanguageHandler(LanguageSwitchHandler handler) = 0;
  virtual void RemoveOnSwitchLanguageHandler(const LanguageSwitchHandler& handler) = 0;
};

class TranslationsController final : public engine::Component, public ITranslationsController {
 public:
  engine::SystemLanguage Language() const override;
  std::string GetTranslatedText(const std::string& key) const override;
  void ChangeLanguage(engine::SystemLanguage language) override;
  void ChangeLanguage() override;
  void AddOnSwitchLanguageHandler(LanguageSwitchHandler handler) override;
  void RemoveOnSwitchLanguageHandler(const LanguageSwitchHandler& handler) override;

  std::size_t SwitchHandlerCount() const { return _onSwitchHandler.Count(); }

 private:
  void Switched(engine::SystemLanguage language);

  LanguageSwitchChain _onSwitchHandler;
};

// The translation of a key used as a composite format. A malformed translation is logged as a
// warning and shown unformatted rather than stopping the caller.
template <class... Args>
std::string FormatTranslatedText(const ITranslationsController& translations, const std::string& key,
                                 const Args&... args) {
  return engine::SafeFormat(translations.GetTranslatedText(key), args...);
}

// Shows the translation of one key on the text components of its object and follows every
// language change while enabled.
class MultilangLabel final : public engine::Component {
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // Writes the current translation of translationKey to each present text component.
  void Refresh();

  std::string translationKey;

 private:
  ITranslationsController* _translationsController = nullptr;
  engine::Handle<engine::ITextComponent> _textComponent;    // the interface's text, if any
  engine::Handle<engine::TextRenderer> _textMeshComponent;  // the world-space text, if any
};

// Dialogue lines of one room: keys "DialogsLevel<room, 3 digits>#<line>" for first..last.
struct DialogueLines {
  int room;
  int first;
  int last;
};

// The translation keys that code builds; every other key comes from scene data.
class TranslationKeys {
 public:
  TranslationKeys() = delete;

  static constexpr std::string_view GameLevelId = "GameLevelId";
  static constexpr std::string_view MenuProgress = "MenuProgress";
  static constexpr std::string_view MenuNextLevel = "MenuNextLevel";
  static constexpr std::string_view MenuNextMovie = "MenuNextMovie";
  static constexpr std::string_view LevelTime = "LevelCompleteDialog.LevelTime";
  static constexpr std::string_view TotalTime = "LevelCompleteDialog.TotalTime";
  static constexpr std::string_view ShopFewReward = "ShopFewReward";
  static constexpr std::array<std::string_view, 3> PushNotificationAuthors = {
      "PushNotification.Author01", "PushNotification.Author02", "PushNotification.Author03"};
  static constexpr std::array<std::string_view, 3> PushNotificationMessages = {
      "PushNotification.Message01", "PushNotification.Message02", "PushNotification.Message03"};
  static constexpr std::array<std::string_view, 3> PushNotificationBonuses = {
      "PushNotification.Bonus01", "PushNotification.Bonus02", "PushNotification.Bonus03"};

  // The rooms that talk. Room 028 speaks room 008's lines; room 051 has no line 0.
  static constexpr std::array<DialogueLines, 11> Dialogues = {{{1, 0, 3},
                                                               {8, 0, 2},
                                                               {16, 0, 3},
                                                               {17, 0, 3},
                                                               {25, 0, 4},
                                                               {34, 0, 3},
                                                               {42, 0, 1},
                                                               {51, 1, 3},
                                                               {60, 0, 5},
                                                               {77, 0, 3},
                                                               {86, 0, 2}}};

  // The level-complete dialog's _maxFacts: keys Fact.00 .. Fact.99.
  static constexpr int FactCount = 100;
  // Diary records 01 .. 20, each with a title and a text.
  static constexpr int DiaryRecordCount = 20;

  // The tutorial records' message keys, named after their uids.
  static constexpr std::array<std::string_view, 8> TutorialMessages = {
      "Level001Tutorial",     "Level001TutorialDoor", "Level002TutorialKey",   "Level002TutorialInfo",
      "Level002TutorialLock", "Level003Tutorial",     "Level003TutorialPower", "Level004Tutorial"};

  // "DialogsLevel001#0".
  static std::string DialogLine(int room, int line);
  // "Fact.07".
  static std::string Fact(int number);
  // "DiaryRecord03Title", "DiaryRecord03Text".
  static std::string DiaryRecordTitle(int id);
  static std::string DiaryRecordText(int id);

  // Every key that code builds, each built the way its callers build it (the tutorial messages
  // are scene data and not among them).
  static std::vector<std::string> AllBuiltKeys();
};

// Makes TranslationsController, MultilangLabel (field translationKey) and the SystemLanguage
// enumeration known to scene data. Safe to call again.
void RegisterTranslationTypes();

}  // namespace BriskoGames::NolvexProject
