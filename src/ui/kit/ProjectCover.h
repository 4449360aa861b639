#pragma once

#include "model/ClipProject.h"
#include "support/LumaroLanguage.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ProjectArtwork.h"

#include <QFont>
#include <QMargins>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace lumaro {

// Sizes of the generated title page for a cover of width w and height h. Covers narrower than
// 72 drop the status label and the subtitle and keep the name to one line.
struct CoverTypographyMetrics {
    double spacing = 0;
    double padding = 0;
    double badgeSide = 0;
    double badgeSymbolSize = 0;
    double badgeCornerRadius = 8;
    bool showsStatusLabel = false;
    double statusFontSize = 0;
    double accentBarWidth = 0;
    double accentBarHeight = 2;
    double nameFontSize = 0;
    int nameMaximumLines = 1;
    double nameMinimumScale = 0.72;
    bool showsSubtitle = false;
    double subtitleFontSize = 0;

    static CoverTypographyMetrics forSize(double width, double height);
};

// "film" for video, "waveform" for audio, "play.rectangle" without media.
QString coverMediaSymbol(const std::optional<MediaFileType>& mediaType);
// The media type's translated name, else the caption type ("LRC", "SRT", "VTT"), else the
// status's translated name. The cover shows it in capitals.
QString coverSubtitle(const ClipProject& project, LumaroLanguage language);
// The short status label, in capitals.
QString coverStatusLabel(const ClipProject& project, LumaroLanguage language);

// The project name set in at most `maximumLines` lines of `width`: the font shrinks down to
// `minimumScale` of its size before the last line is cut with an ellipsis.
struct CoverNameFit {
    double fontSize = 0;
    QStringList lines;
    bool truncated = false;
};
CoverNameFit fitCoverName(const QString& name, const QFont& font, double width, int maximumLines, double minimumScale);

// The cover tile of a project: its photo, or the generated artwork with a title page (media
// badge, status label, accent bar, name and subtitle) when the project has no photo. With no
// fixed size the tile is as wide as offered and 1.5 times as high. The widget adds room for the
// tile's shadow around `coverRect()`.
class ProjectMediaCover : public QWidget {
    Q_OBJECT
public:
    ProjectMediaCover(
        const ClipProject& project, std::optional<QSizeF> size, LumaroLanguage language, QWidget* parent = nullptr);

    const ClipProject& project() const { return m_project; }
    void setProject(const ClipProject& project);
    LumaroLanguage language() const { return m_language; }
    void setLanguage(LumaroLanguage language);

    static constexpr double cornerRadius = 8;
    // Black at 0.24, blur radius 12, 8 down.
    static QMargins shadowMargins();
    // The tile inside the widget: the fixed size, or the largest 2 : 3 rectangle that fits.
    QRectF coverRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applySizePolicy();
    void dropPicture();

    ClipProject m_project;
    std::optional<QSizeF> m_size;
    LumaroLanguage m_language;
    ProjectArtworkPainter m_artwork;
    // The tile as drawn last (artwork, title page, border), with what it was drawn for: a shelf
    // of covers is painted again whole when a page slides away from it, and drawing each anew
    // takes about 10 ms.
    QPixmap m_picture;
    QRectF m_pictureTile;
    qint64 m_picturePalette = 0;
};

// The Han forms a project's lines call for (kana in any line: Japanese), if they tell.
std::optional<LumaroStyle::HanForms> projectHanForms(const ClipProject& project);

// Draws the title page over a cover of `rect` (no background of its own).
void paintCoverTypography(QPainter& painter, const QRectF& rect, const ClipProject& project, LumaroLanguage language);

} // namespace lumaro
