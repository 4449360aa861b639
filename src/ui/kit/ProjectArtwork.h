#pragma once

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <optional>

class QPainter;

namespace lumaro {

struct ClipProject;
enum class ProcessStatus;

// Colour families of the generated project artwork.
enum class LumaroArtworkPalette { neutral, blue, green, red, amber, teal, violet, indigo, graphite };

// The three colours of the artwork's gradient, top-leading to bottom-trailing.
QList<QColor> baseColors(LumaroArtworkPalette palette);
// The light band of the artwork and the accent bar of the title page.
QColor glowColor(LumaroArtworkPalette palette);

// Ready, processing and completed projects take green, teal and blue; not-ready and failed ones a
// family picked from the sum of the characters of their id's upper-case text, modulo 7.
LumaroArtworkPalette artworkPalette(ProcessStatus status, const QUuid& id);
LumaroArtworkPalette artworkPalette(const ClipProject& project);
LumaroArtworkPalette artworkPaletteForIdText(QStringView idText);

// One diagonal band of the generated artwork: a rectangle rotated about its own centre.
struct LumaroArtworkBand {
    QColor fill;
    QSizeF size;
    QPointF centre;
    double rotationDegrees = -16;
};
QList<LumaroArtworkBand> prototypeArtworkBands(LumaroArtworkPalette palette, const QSizeF& size);
// The five faint ruled lines near the top.
QList<QRectF> prototypeArtworkRuledLines(const QSizeF& size);

// Draws the generated artwork filling `rect` (no clipping, no shading).
void paintPrototypeArtwork(QPainter& painter, const QRectF& rect, LumaroArtworkPalette palette);
// Reads a picture for a frame of `targetSize` device pixels, decoding large pictures at a reduced
// size; a null image when the file cannot be read as a picture.
QImage readArtworkImage(const QString& path, const QSize& targetSize);
// Megabytes a picture may take while it is decoded.
inline constexpr int artworkAllocationLimitMB = 128;
// readArtworkImage through a cache shared by every painter, keyed by path and size and valid
// while the file's modification time and size stay the same.
QImage cachedArtworkImage(const QString& path, const QSize& targetSize, const QDateTime& modified, qint64 fileSize);
// The part of an image of `imageSize` that fills `frame` keeping its aspect ratio (the rest is cut).
QRectF aspectFillSourceRect(const QSizeF& imageSize, const QSizeF& frame);

// The picture of a project in a frame: the photo when it can be read, else the generated
// artwork; darkened towards the bottom and clipped to a rounded rectangle. Keeps the decoded
// photo only for as long as its file, size and frame stay the same.
class ProjectArtworkPainter {
public:
    void paint(QPainter& painter, const QRectF& rect, const std::optional<QString>& path, double cornerRadius,
        LumaroArtworkPalette palette);

private:
    QString m_path;
    QDateTime m_modified;
    qint64 m_fileSize = -1;
    QSize m_pixelSize;
    QImage m_image;
};

// A rounded project picture (photo or generated artwork) filling the widget.
class ProjectArtworkView : public QWidget {
    Q_OBJECT
public:
    ProjectArtworkView(const std::optional<QString>& path, double cornerRadius, LumaroArtworkPalette palette,
        QWidget* parent = nullptr);

    std::optional<QString> path() const { return m_path; }
    void setPath(const std::optional<QString>& path);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double cornerRadius);
    LumaroArtworkPalette palette() const { return m_palette; }
    void setPalette(LumaroArtworkPalette palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The photo's file as last given: given again unchanged, nothing is drawn again.
    std::pair<QDateTime, qint64> fileStamp() const;

    std::optional<QString> m_path;
    std::pair<QDateTime, qint64> m_stamp;
    double m_cornerRadius;
    LumaroArtworkPalette m_palette;
    ProjectArtworkPainter m_painter;
};

// File types of the open panels, as file-dialog name-filter patterns ("*.mp3"), in the given
// order with duplicates kept. Any well-formed extension (without the dot) is kept, as the
// platform makes a type for any extension; empty ones or ones holding separators, dots, white
// space or wildcard characters are left out.
QStringList allowedTypes(const QStringList& extensions);
// "Title (*.mp3 *.wav)" for QFileDialog::setNameFilter.
QString fileDialogNameFilter(const QString& title, const QStringList& patterns);

} // namespace lumaro
