#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QScrollArea;
class QVBoxLayout;
class QFrame;

namespace lumaro {

class AIProviderEditorSheet;
class AIProviderDeleteConfirmationSheet;
class AIProviderSectionModel;
class KeyValueStore;
class LanguagePopupMenuPresenter;
class LanguageService;
class LumaroButton;
class ProjectStore;
class SettingsEscapeKeyHandler;
class SettingsLanguageModel;

// The whole content of the settings window: a 720 x 640 panel with the "General" section (the
// interface language) and the "AI Providers" section, and, when the host gives a close callback, a
// footer with Cancel and Done. Nothing waits to be applied: a language is stored the moment it is
// chosen and provider changes are stored by their operations, so Cancel and Done both just close.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 720;
    static constexpr int panelHeight = 640;

    // The application's panel: the interface language lives in the standard user defaults. With
    // `onClose` empty the footer is hidden (snapshot mode) and Escape closes the panel's window.
    SettingsView(ProjectStore* store, std::function<void()> onClose, bool showsHeaderTitle, QWidget* parent = nullptr);
    // The same on explicit user defaults (tests, snapshot mode). `languageService` may be null;
    // when given, language changes go through it (it keeps Qt's own translations in step).
    SettingsView(ProjectStore* store, std::shared_ptr<KeyValueStore> defaults, LanguageService* languageService,
        std::function<void()> onClose, bool showsHeaderTitle, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The application's language service, used by panels built with the first constructor. The
    // shell sets it once at start; the service must outlive every panel.
    static void setApplicationLanguageService(LanguageService* service);

    bool showsHeaderTitle() const { return m_showsHeaderTitle; }
    bool hasFooter() const { return bool(m_onClose); }

    // Cancel, Done, Escape and the exit command all run this: the host's callback, else the
    // panel closes its own window.
    void closePanel();

    // Parts the tests and the host look at.
    SettingsLanguageModel& languageModel() const { return *m_language; }
    AIProviderSectionModel& providerSection() const { return *m_section; }
    QScrollArea* scrollArea() const { return m_scroll; }
    LumaroButton* cancelButton() const { return m_cancel; }
    LumaroButton* doneButton() const { return m_done; }
    QWidget* languageMenuButton() const { return m_languageButton; }
    LanguagePopupMenuPresenter* languagePresenter() const { return m_presenter; }
    SettingsEscapeKeyHandler* escapeHandler() const { return m_escape; }
    AIProviderEditorSheet* editorSheet() const { return m_editorSheet; }
    AIProviderDeleteConfirmationSheet* deleteSheet() const { return m_deleteSheet; }

    QSize sizeHint() const override { return QSize(panelWidth, panelHeight); }

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    // Tab follows the screen: the column from top to bottom, then Cancel and Done.
    void orderTabStops();
    void rebuildColumn();
    void rebuildProviders();
    // Focuses the control named `name` in the column, or one of its kind when it is gone.
    void restoreFocus(const QString& name);
    void retranslateFooter();
    void syncSheets();
    void syncEscape();
    void openLanguageMenu();

    QWidget* buildSection(const QString& titleKey, QWidget* content);
    QWidget* buildGeneralContent();
    QWidget* buildProvidersContent();
    void addProviderGroup(QVBoxLayout* column, int purpose);

    ProjectStore* m_store;
    std::shared_ptr<KeyValueStore> m_defaults;
    std::function<void()> m_onClose;
    bool m_showsHeaderTitle;
    std::unique_ptr<SettingsLanguageModel> m_language;
    AIProviderSectionModel* m_section = nullptr;

    QScrollArea* m_scroll = nullptr;
    QFrame* m_divider = nullptr;
    QWidget* m_footer = nullptr;
    LumaroButton* m_cancel = nullptr;
    LumaroButton* m_done = nullptr;
    QPointer<QWidget> m_languageButton;
    QPointer<LanguagePopupMenuPresenter> m_presenter;
    SettingsEscapeKeyHandler* m_escape = nullptr;
    QPointer<AIProviderEditorSheet> m_editorSheet;
    QPointer<AIProviderDeleteConfirmationSheet> m_deleteSheet;
    QPointer<QWidget> m_providersCard;
    QPointer<QWidget> m_providersContent;
    int m_languageMenuPresentationID = 0;
    bool m_isLanguageMenuOpen = false;
};

} // namespace lumaro
