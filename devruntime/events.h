// The handlers the app registered for one event. Each is kept with a
// reference until it is removed or the list is cleared; raising an event
// calls those registered at that moment.
#pragma once

#include "probes.h"
#include "timing.h"
#include "trace.h"

#include <string>
#include <utility>
#include <vector>

template <class Handler>
class EventHandlers {
public:
    EventHandlers() = default;
    EventHandlers(const EventHandlers&) = delete;
    EventHandlers& operator=(const EventHandlers&) = delete;
    ~EventHandlers() { clear(); }

    // add_<event>, once the object has let the call in; tokens come from the
    // object's one counter, `lastToken`.
    HRESULT add(const char* event, Handler* handler, EventRegistrationToken* token, INT64* lastToken)
    {
        if (!handler || !token) return fail((std::string("add_") + event).c_str(), E_POINTER);
        probeHandler(event, handler);
        handler->AddRef();
        entries_.emplace_back(++*lastToken, handler);
        token->value = *lastToken;
        return S_OK;
    }

    // remove_<event>, once the object has let the call in; an unknown token
    // is no error, as for the runtime.
    void remove(EventRegistrationToken token)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == token.value) {
                Handler* handler = it->second;
                entries_.erase(it);
                handler->Release();
                break;
            }
        }
    }

    // Handlers may add or remove handlers, or release the sender, while they run.
    template <class Sender, class Args>
    void raise(Sender* sender, Args* args)
    {
        sender->AddRef();
        auto handlers = entries_;
        for (auto& entry : handlers) entry.second->AddRef();
        {
            AppWork app;
            for (auto& entry : handlers) {
                entry.second->Invoke(sender, args);
                entry.second->Release();
            }
        }
        sender->Release();
    }

    void clear()
    {
        auto entries = std::move(entries_);
        entries_.clear();
        for (auto& entry : entries) entry.second->Release();
    }

private:
    std::vector<std::pair<INT64, Handler*>> entries_;
};
