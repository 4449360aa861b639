#pragma once

#include "ui/main/ContentView.h"

namespace lumaro::test {

// The main content over a test's own store, defaults and players (no other service), its motion
// reduced so that every change shows at once.
class StillContentView : public ContentView {
public:
    StillContentView(ProjectStore* store, KeyValueStore* defaults, MediaPlayerFactory* players)
        : ContentView(services(store, defaults, players), std::nullopt)
    {
        setReduceMotion(true);
    }

private:
    static Services services(ProjectStore* store, KeyValueStore* defaults, MediaPlayerFactory* players)
    {
        Services services;
        services.store = store;
        services.defaults = defaults;
        services.players = players;
        return services;
    }
};

} // namespace lumaro::test
