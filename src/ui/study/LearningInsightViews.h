#pragma once

#include "model/AIProviderConfig.h"
#include "model/ClipLearningAnalysis.h"
#include "support/LumaroLanguage.h"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

class QTimer;

namespace lumaro {

// Plain, selectable text of at most `maxLines` lines (0: as many as it needs) that first shrinks its
// font (down to `minimumScale` of its size) and only then cuts the text off with an ellipsis. One line
// does not wrap. Its height follows its width, through heightForWidth only: no hint reads its own
// geometry, and its resize only changes what it draws, so a layout around it settles in one pass.
// The label draws the lines it measured (it never wraps them again), so what it measured is what shows.
class FittedTextLabel : public QLabel {
    Q_OBJECT
public:
    FittedTextLabel(
        const QString& text, const QFont& font, int maxLines, double minimumScale = 1.0, QWidget* parent = nullptr);

    QString fullText() const { return m_text; }
    // Shows another text in the same style, fitted to the label's width.
    void setFullText(const QString& text);
    // Shows another text in another font (the same style in other glyph forms).
    void setFullText(const QString& text, const QFont& font);
    // The font and the text drawn at a width.
    QFont fittedFont(int width) const;
    QString shownText(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // How many lines the text needs in a font at a width, and how high the shown ones are.
    struct Measure {
        int lines = 1;
        double height = 0;
    };
    // The font the text takes at a width and what it then needs.
    struct Fit {
        QFont font;
        int lines = 1;
        double height = 0;
    };
    Measure measure(const QFont& font, int width) const;
    Fit fitFor(int width) const;
    void fit();
    void followLayoutDirection();

    QString m_text;
    QFont m_baseFont;
    int m_maxLines;
    double m_minimumScale;
    mutable QHash<int, Fit> m_fitForWidth;
    mutable QHash<int, int> m_heightForWidth;
    // The width the whole text asks for on one line, measured once per text.
    mutable int m_hintedWidth = -1;
};

// The reading of a learning item on a capsule of the kit's chip colour.
class ReadingChip : public FittedTextLabel {
    Q_OBJECT
public:
    explicit ReadingChip(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small indeterminate spinner; it turns only while visible.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int side, QWidget* parent = nullptr);
    QSize sizeHint() const override { return { m_side, m_side }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_side;
    int m_angle = 0;
    QTimer* m_timer;
};

// The pronounce button: a speaker, or a spinner while the item's audio is fetched (then it is
// disabled but drawn active, at full opacity).
class LearningPronunciationButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LearningPronunciationButton(QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return { 30, 28 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void animate(QVariantAnimation* animation, double to);
    double progress(const QVariantAnimation* animation, bool on) const;

    bool m_active = false;
    bool m_hovered = false;
    BusySpinner* m_spinner;
    QVariantAnimation* m_hoverAnimation = nullptr;
    QVariantAnimation* m_pressAnimation = nullptr;
};

// A small title over a selectable value.
class StudyTextBlock : public QWidget {
    Q_OBJECT
public:
    StudyTextBlock(const QString& title, const QString& value, QWidget* parent = nullptr);
    QLabel* valueLabel() const { return m_value; }

private:
    QLabel* m_value;
};

// One learning item: headword, reading, pronounce button, meaning, usage note and examples.
class LearningInsightPanel : public QWidget {
    Q_OBJECT
public:
    LearningInsightPanel(const LearningWordItem& item, const std::optional<AIProviderConfig>& ttsProvider,
        bool isSpeaking, std::function<void()> onSpeak, LumaroLanguage language, QWidget* parent = nullptr);
    LearningPronunciationButton* pronounceButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LearningPronunciationButton* m_button;
};

// The analysis of a line: one insight panel per item, then the speech error.
class LearningSentenceDetailsView : public QWidget {
    Q_OBJECT
public:
    LearningSentenceDetailsView(const ClipLearningAnalysis& analysis,
        const std::function<std::optional<AIProviderConfig>(const LearningWordItem&)>& ttsProviderForItem,
        const QString& speakingItemIDString, const QString& speechError,
        const std::function<void(const LearningWordItem&)>& onSpeak, LumaroLanguage language,
        QWidget* parent = nullptr);
    QList<LearningInsightPanel*> panels() const { return m_panels; }

private:
    QList<LearningInsightPanel*> m_panels;
};

// Label in the style of a selectable, plain-text study text.
QLabel* makeStudyLabel(const QString& text, const QFont& font, QWidget* parent, int maxLines = 0);

} // namespace lumaro
