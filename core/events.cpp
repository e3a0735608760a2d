/*
 * Keeps a list of handlers per event id and calls them in order with one untyped argument. The
 * controller finds the id's chain, and the chain works on an immutable vector behind a shared
 * pointer: a change swaps in a new vector, while a run reads the old one.
 */
#include "core/events.h"

#include <algorithm>
#include <iterator>

namespace BriskoGames::NolvexProject {

HandlerChain<> GameEvents::OnPreferencesChanged;

EventChain::EventChain()
    : _handlers(std::make_shared<const std::vector<EventHandler>>(1, EventHandler([](const std::any&) {}))) {}

// Copy on write, so that a run in progress keeps the handlers it began with.
void EventChain::Add(EventHandler handler) {
  if (!handler) return;
  auto next = std::make_shared<std::vector<EventHandler>>(*_handlers);
  next->push_back(std::move(handler));
  _handlers = std::move(next);
}

void EventChain::Remove(const EventHandler& handler) {
  if (!handler) return;
  auto last = std::find(_handlers->rbegin(), _handlers->rend(), handler);
  if (last == _handlers->rend()) return;
  auto next = std::make_shared<std::vector<EventHandler>>(*_handlers);
  // The distance to rend() counts the elements up to and including the match, so one less is its
  // forward index: a match at index 2 gives 3 - 1 = 2.
  next->erase(next->begin() + (std::distance(last, _handlers->rend()) - 1));
  _handlers = std::move(next);
}

void EventChain::Invoke(const std::any& argument) const {
  // This local copy owns the vector, so a handler may add or remove handlers during the loop.
  std::shared_ptr<const std::vector<EventHandler>> snapshot = _handlers;
  for (const EventHandler& handler : *snapshot) handler(argument);
}

EventChain& DefaultEventsController::ChainOf(const EventId& id) {
  return _events.try_emplace(id).first->second;
}

void DefaultEventsController::RemoveHandler(const EventId& id, const EventHandler& handler) {
  ChainOf(id).Remove(handler);
}

void DefaultEventsController::RegisterHandler(const EventId& id, const EventHandler& handler) {
  ChainOf(id).Add(handler);
}

void DefaultEventsController::TriggerEvent(const EventId& id, const std::any& argument) {
  ChainOf(id).Invoke(argument);
}

std::size_t DefaultEventsController::HandlerCount(const EventId& id) const {
  auto it = _events.find(id);
  return it == _events.end() ? 0 : it->second.Count();
}

}  // namespace BriskoGames::NolvexProject
