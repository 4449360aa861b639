#pragma once

#include "ui/kit/FilePicker.h"

#include <QList>

namespace lumaro {

// Records each open-panel request and answers it when the test says so. Installs itself as
// the current picker for its lifetime.
class FakeFilePicker final : public FilePicker {
public:
    FakeFilePicker() { FilePicker::setCurrent(this); }
    ~FakeFilePicker() override { FilePicker::setCurrent(nullptr); }

    void pickFile(QWidget*, const Request& request, Completion done) override
    {
        requests << request;
        pending = std::move(done);
    }

    // Answers the last request with `path` (nothing = cancelled).
    void answer(std::optional<QString> path)
    {
        auto done = std::move(pending);
        pending = nullptr;
        if (done)
            done(std::move(path));
    }

    QList<Request> requests;
    Completion pending;
};

} // namespace lumaro
