#pragma once

#include "model/AIProviderConfig.h"
#include "support/LumaroLanguage.h"
#include "ui/kit/Labels.h"
#include "ui/kit/LumaroStyle.h"

#include <QLabel>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace lumaro {

class AIProviderActionIconButton;

// A section card: 18-pixel rounded corners, the card colour of the appearance and a faint outline.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A one-pixel separator that starts `inset` pixels from the leading edge.
class SettingsDivider : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDivider(int inset, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_inset;
};

// A small indeterminate progress indicator.
class SettingsSpinner : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* m_animation;
};

// A symbol drawn in the accent colour, centred in its box.
class SettingsSymbol : public QWidget {
    Q_OBJECT
public:
    SettingsSymbol(const QString& systemImage, int width, int symbolSize, QWidget* parent = nullptr);
    QString systemImage() const { return m_systemImage; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    int m_symbolSize;
};

// One provider of the AI providers section: its name, badge line and detail line, a spinner while
// its connection test runs, and the make-default, test, edit and delete buttons.
class AIProviderSettingsRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onSetDefault;
        std::function<void()> onTest;
        std::function<void()> onEdit;
        std::function<void()> onDelete;
    };

    AIProviderSettingsRow(const AIProviderConfig& provider, bool isTesting, LumaroLanguage language, Actions actions,
        ColorScheme scheme, QWidget* parent = nullptr);

    LumaroLabel* badgeLabel() const { return m_badge; }
    SettingsSpinner* spinner() const { return m_spinner; }
    AIProviderActionIconButton* makeDefaultButton() const { return m_makeDefault; }
    AIProviderActionIconButton* testButton() const { return m_test; }
    AIProviderActionIconButton* deleteButton() const { return m_delete; }

private:
    LumaroLabel* m_name;
    LumaroLabel* m_badge;
    LumaroLabel* m_detail;
    SettingsSpinner* m_spinner = nullptr;
    AIProviderActionIconButton* m_makeDefault;
    AIProviderActionIconButton* m_test;
    AIProviderActionIconButton* m_edit;
    AIProviderActionIconButton* m_delete;
};

} // namespace lumaro
