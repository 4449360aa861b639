#pragma once

// Helpers shared by the library screen tests: a real store on a temporary root and real files.
#include "store/ProjectStore.h"
#include "support/Clock.h"
#include "support/TempStorageRoot.h"
#include "support/WaitFor.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QTest>

#include <memory>

namespace librarytest {

inline const QByteArray kSrt = "1\n00:00:00,400 --> 00:00:02,000\nHello there\n\n"
                               "2\n00:00:03,000 --> 00:00:04,500\nSecond line\n";

struct Fixture {
    TempStorageRoot home;
    lumaro::ManualClock clock { QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC) };
    std::unique_ptr<lumaro::ProjectStore> store;

    Fixture()
    {
        lumaro::ProjectStore::Services services;
        services.clock = &clock;
        store = std::make_unique<lumaro::ProjectStore>(lumaro::ProjectStorage(home.root()), services);
    }

    QString source(const QString& name, const QByteArray& bytes = "data")
    {
        return TempStorageRoot::writeFile(home.scratch() + u'/' + name, bytes);
    }
    // A real picture of the given size in the given format ("PNG", "JPG").
    QString image(const QString& name, QSize size = QSize(60, 90), const char* format = "PNG")
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, format);
        return source(name, bytes);
    }
    // A project made through the store, a second later than the last one.
    QUuid project(const QString& name, const QStringList& tags = {})
    {
        clock.advance(1000);
        const QUuid id = store->createProject(name);
        if (!tags.isEmpty())
            store->updateProjectTags(id, tags);
        return id;
    }
    // The project once no processing run is pending.
    lumaro::ClipProject settled(const QUuid& id)
    {
        lumaro::test::waitForProcessing(*store, id);
        return store->project(id).value_or(lumaro::ClipProject {});
    }
};

} // namespace librarytest
