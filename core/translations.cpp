/*
 * Switches the game's language and keeps handlers and labels in step with it. A switch first
 * stores the new language in the engine's localization, then runs the handler chain, then raises
 * the bus event. Each enabled label sits in that chain and fetches its text again when called. The
 * chain is a vector that is replaced rather than edited. The rest builds numbered translation keys
 * and registers the component types under the names scene data uses.
 */
#include "core/translations.h"

#include <algorithm>
#include <any>
#include <iterator>
#include <stdexcept>

#include "core/context.h"
#include "core/events.h"
#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

// No caller holds a copy of this first no-op, so Remove never matches it and Count stays at least
// 1. The other methods dereference _handlers without a check.
LanguageSwitchChain::LanguageSwitchChain()
    : _handlers(std::make_shared<const std::vector<LanguageSwitchHandler>>(1, LanguageSwitchHandler([] {}))) {}

// Copy on write, so that a run in progress keeps the handlers it began with.
void LanguageSwitchChain::Add(LanguageSwitchHandler handler) {
  // An empty handler is ignored. Duplicates are kept: a handler added twice runs twice and takes
  // two removals.
  if (!handler) return;
  auto next = std::make_shared<std::vector<LanguageSwitchHandler>>(*_handlers);
  next->push_back(std::move(handler));
  _handlers = std::move(next);
}

void LanguageSwitchChain::Remove(const LanguageSwitchHandler& handler) {
  if (!handler) return;
  auto last = std::find(_handlers->rbegin(), _handlers->rend(), handler);
  if (last == _handlers->rend()) return;
  auto next = std::make_shared<std::vector<LanguageSwitchHandler>>(*_handlers);
  // The iterator belongs to the old vector, so only its index carries over to the copy. In {no-op,
  // A, B, A} the last A is 4 steps from rend, which gives index 3.
  next->erase(next->begin() + (std::distance(last, _handlers->rend()) - 1));
  _handlers = std::move(next);
}

void LanguageSwitchChain::Invoke() const {
  // Holding the vector here keeps it alive when a handler adds or removes others. One removed
  // midway is still called in this run.
  std::shared_ptr<const std::vector<LanguageSwitchHandler>> snapshot = _handlers;
  for (const LanguageSwitchHandler& handler : *snapshot) handler();
}

engine::SystemLanguage TranslationsController::Language() const {
  std::string name = engine::Localization::CurrentLanguage();
  std::optional<engine::SystemLanguage> language = engine::LanguageFromName(name);
  if (!language) throw std::runtime_error("Unknown language: " + name);
  return *language;
}

std::string TranslationsController::GetTranslatedText(const std::string& key) const {
  return engine::Localization::Translate(key, true);
}

void TranslationsController::ChangeLanguage(engine::SystemLanguage language) {
  // Must come before Switched, because the handlers fetch their texts in the current language.
  // Choosing the language already in use still notifies everyone.
  engine::Localization::SetCurrentLanguage(engine::LanguageName(language));
  Switched(language);
}

void TranslationsController::ChangeLanguage() {
  std::vector<std::string> languages = engine::Localization::Languages(true);
  if (languages.empty()) throw std::logic_error("No enabled language to switch to");
  // With three languages, index 1 leads to 2, and index 2 to (2 + 1) % 3 = 0. A single language is
  // chosen again.
  auto current = std::find(languages.begin(), languages.end(), engine::Localization::CurrentLanguage());
  // Not found gives the first one, like the one after the last.
  std::size_t next =
      current == languages.end() ? 0 : (std::distance(languages.begin(), current) + 1) % languages.size();
  engine::Localization::SetCurrentLanguage(languages[next]);
  // Language() turns the stored name back into the enumeration value for the event. It throws for
  // an unknown name before any handler runs.
  Switched(Language());
}

// Switch handlers first, so that labels show the new texts before the bus listeners look.
void TranslationsController::Switched(engine::SystemLanguage language) {
  _onSwitchHandler.Invoke();
  Context::Resolve<IEventsController>()->TriggerEvent(Events::TranslationChanged, std::any(language));
}

void TranslationsController::AddOnSwitchLanguageHandler(LanguageSwitchHandler handler) {
  _onSwitchHandler.Add(std::move(handler));
}

void TranslationsController::RemoveOnSwitchLanguageHandler(const LanguageSwitchHandler& handler) {
  _onSwitchHandler.Remove(handler);
}

void MultilangLabel::Awake() {
  _textComponent = GetComponent<engine::ITextComponent>();
  _textMeshComponent = GetComponent<engine::TextRenderer>();
}

void MultilangLabel::OnEnable() {
  // Looked up on the first enable and kept; a null result is tried again on the next enable.
  if (!_translationsController) _translationsController = Context::Resolve<ITranslationsController>();
  if (_translationsController) {
    _translationsController->AddOnSwitchLanguageHandler(LanguageSwitchHandler::Of(this, &MultilangLabel::Refresh));
  }
  // Catches up with switches that happened while the label was disabled.
  Refresh();
}

void MultilangLabel::OnDisable() {
  if (_translationsController) {
    // Equal to the handler added in OnEnable, so none has to be stored. The chain holds a raw
    // pointer to this label, so it must be removed before the label goes away.
    _translationsController->RemoveOnSwitchLanguageHandler(LanguageSwitchHandler::Of(this, &MultilangLabel::Refresh));
  }
}

void MultilangLabel::Refresh() {
  if (!_translationsController) return;
  std::string text = _translationsController->GetTranslatedText(translationKey);
  if (engine::ITextComponent* ui = _textComponent.Get()) ui->SetText(text);
  if (engine::TextRenderer* mesh = _textMeshComponent.Get()) mesh->SetText(text);
}

std::string TranslationKeys::DialogLine(int room, int line) {
  return engine::Format("DialogsLevel{0:D3}#{1}", room, line);
}

std::string TranslationKeys::Fact(int number) {
  return engine::Format("Fact.{0:D2}", number);
}

std::string TranslationKeys::DiaryRecordTitle(int id) {
  return engine::Format("DiaryRecord{0:D2}Title", id);
}

std::string TranslationKeys::DiaryRecordText(int id) {
  return engine::Format("DiaryRecord{0:D2}Text", id);
}

std::vector<std::string> TranslationKeys::AllBuiltKeys() {
  std::vector<std::string> keys;
  for (const DialogueLines& dialogue : Dialogues) {
    // Both bounds are included: room 51 with 1 to 3 gives three keys, "DialogsLevel051#1" to
    // "DialogsLevel051#3".
    for (int line = dialogue.first; line <= dialogue.last; ++line) keys.push_back(DialogLine(dialogue.room, line));
  }
  for (std::string_view key :
       {GameLevelId, MenuProgress, MenuNextLevel, MenuNextMovie, LevelTime, TotalTime, ShopFewReward}) {
    keys.emplace_back(key);
  }
  // Facts count from 0 and stop before FactCount, while diary ids count from 1 and include
  // DiaryRecordCount.
  for (int n = 0; n < FactCount; ++n) keys.push_back(Fact(n));
  for (int id = 1; id <= DiaryRecordCount; ++id) {
    keys.push_back(DiaryRecordTitle(id));
    keys.push_back(DiaryRecordText(id));
  }
  // The braced list needs one pointer type, so the three arrays must keep equal lengths.
  for (const auto* list : {&PushNotificationAuthors, &PushNotificationMessages, &PushNotificationBonuses}) {
    for (std::string_view key : *list) keys.emplace_back(key);
  }
  return keys;
}

void RegisterTranslationTypes() {
  engine::RegisterLocalizationTypes();
  engine::TypeRegistry::Component<TranslationsController>("TranslationsController");
  engine::TypeRegistry::Component<MultilangLabel>("MultilangLabel")
      .Field("translationKey", &MultilangLabel::translationKey);
}

}  // namespace BriskoGames::NolvexProject
