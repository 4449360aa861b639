/*
 * Builds the settings panel: a scroll area holding a column with a General card (the language
 * menu) and an AI Providers card, plus a Cancel and Done footer when a close callback is given. A
 * language change from SettingsLanguageModel rebuilds the whole column and retranslates the
 * footer. A change from AIProviderSectionModel rebuilds only the providers content, opens or
 * closes the editor and delete sheets, and switches Escape handling. Rebuilds keep the scroll
 * position, move focus to the control with the same object name and re-derive the tab order. The
 * destructor removes the sheets before the section their callbacks call into.
 */
#include "ui/settings/SettingsView.h"

#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/LineBreaks.h"

#include "ai/AIProviderSettingsStore.h"
#include "store/ProjectStore.h"
#include "support/KeyValueStore.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LanguageService.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/settings/AIProviderSectionModel.h"
#include "ui/settings/AIProviderSettingsRow.h"
#include "ui/settings/AIProviderSettingsText.h"
#include "ui/settings/AIProviderSheets.h"
#include "ui/settings/LanguagePopupMenu.h"
#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsEscapeKeyHandler.h"
#include "ui/settings/SettingsLanguageModel.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lumaro {

namespace {

// Process-wide, set through setApplicationLanguageService and read by the short constructor; null
// until set.
LanguageService* s_applicationLanguageService = nullptr;

// A footer on the bar material.
class SettingsFooter : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Bar material in the current scheme sets the footer apart from the clear scroll area
        // above it.
        painter.fillRect(rect(), LumaroStyle::regularMaterial(LumaroStyle::colorScheme(this)));
    }
};

} // namespace

void SettingsView::setApplicationLanguageService(LanguageService* service)
{
    s_applicationLanguageService = service;
}

// Uses a fresh SettingsKeyValueStore and whatever service was set before this call; a view built
// earlier gets none.
SettingsView::SettingsView(ProjectStore* store, std::function<void()> onClose, bool showsHeaderTitle, QWidget* parent)
    : SettingsView(store, std::make_shared<SettingsKeyValueStore>(), s_applicationLanguageService, std::move(onClose),
        showsHeaderTitle, parent)
{
}

SettingsView::SettingsView(ProjectStore* store, std::shared_ptr<KeyValueStore> defaults,
    LanguageService* languageService, std::function<void()> onClose, bool showsHeaderTitle, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_defaults(std::move(defaults))
    , m_onClose(std::move(onClose))
    , m_showsHeaderTitle(showsHeaderTitle)
{
    // The language model comes first because the section's lambda holds a raw pointer to it. The
    // destructor deletes the section before the model is released.
    m_language = std::make_unique<SettingsLanguageModel>(*m_defaults, languageService);
    SettingsLanguageModel* language = m_language.get();
    m_section = new AIProviderSectionModel(
        store->aiProviderSettings(), [language] { return language->interfaceLanguage(); }, this);
    build();
    // Every label's text depends on the language, so a language change rebuilds everything; a
    // provider change rebuilds only the providers card.
    connect(m_language.get(), &SettingsLanguageModel::languageChanged, this, [this] {
        rebuildColumn();
        retranslateFooter();
    });
    connect(m_section, &AIProviderSectionModel::changed, this, [this] {
        rebuildProviders();
        syncSheets();
        syncEscape();
    });
}

SettingsView::~SettingsView()
{
    // Sheets first, while the section their callbacks reach still exists; then the section, whose
    // running test is cancelled while everything it reads still exists.
    delete m_presenter.data();
    // Disconnecting first keeps a changed signal during teardown from rebuilding into a
    // half-destroyed view.
    m_section->disconnect(this);
    for (QDialog* sheet :
        { static_cast<QDialog*>(m_editorSheet.data()), static_cast<QDialog*>(m_deleteSheet.data()) }) {
        if (sheet) {
            // Each sheet is disconnected before deletion, so no finished handler reaches this view
            // while it is being destroyed.
            sheet->disconnect(this);
            delete sheet;
        }
    }
    delete m_section;
    m_section = nullptr;
}

void SettingsView::closePanel()
{
    if (m_onClose) {
        // The callback is copied before running, because closing may destroy this view and
        // m_onClose with it.
        const auto onClose = m_onClose;
        onClose();
        return;
    }
    // Without a callback, the panel closes its top-level window.
    if (QWidget* w = window())
        w->close();
}

void SettingsView::build()
{
    setFixedSize(panelWidth, panelHeight);
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop of its own: focus moves through what it holds
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Clear, so the host window's background shows.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    body->addWidget(m_scroll, 1);

    // The footer exists only with a close callback. Without one, m_cancel and m_done stay null,
    // which retranslateFooter, orderTabStops and keyPressEvent all check.
    if (m_onClose) {
        auto* divider = new SettingsDivider(0, this);
        body->addWidget(divider);
        m_footer = new SettingsFooter(this);
        auto* row = new QHBoxLayout(m_footer);
        row->setContentsMargins(28, 28, 28, 28);
        row->setSpacing(12);
        row->addStretch(1);
        // Created with empty text: retranslateFooter fills it now and again on each language
        // change.
        m_cancel = new LumaroButton(QString(), LumaroButtonVariant::secondary, 104, m_footer);
        m_done = new LumaroButton(QString(), LumaroButtonVariant::primary, 104, m_footer);
        connect(m_cancel, &QAbstractButton::clicked, this, &SettingsView::closePanel);
        connect(m_done, &QAbstractButton::clicked, this, &SettingsView::closePanel);
        row->addWidget(m_cancel);
        row->addWidget(m_done);
        body->addWidget(m_footer);
        retranslateFooter();
    }

    // As a child of the view, the handler and its application-wide filter go when the view goes.
    m_escape = new SettingsEscapeKeyHandler([this] { closePanel(); }, this);
    rebuildColumn();
    // Escape starts from the section's current state, since no changed signal has fired yet.
    syncEscape();
}

void SettingsView::retranslateFooter()
{
    if (!m_cancel)
        return;
    const LumaroLanguage language = m_language->interfaceLanguage();
    m_cancel->setText(localized(language, "Cancel"));
    // The accessible name follows the translated text.
    m_cancel->setAccessibleName(m_cancel->text());
    m_done->setText(localized(language, "Done"));
    m_done->setAccessibleName(m_done->text());
}

QWidget* SettingsView::buildSection(const QString& titleKey, QWidget* content)
{
    // The title key is localized here, so a section built again after a language change comes out
    // translated.
    const LumaroLanguage language = m_language->interfaceLanguage();
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(settingsLabel(localized(language, titleKey), TextStyle::headline, QFont::DemiBold,
        LumaroStyle::primaryText(LumaroStyle::colorScheme(this)), section));
    auto* card = new SettingsCard(section);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    cardLayout->addWidget(content);
    column->addWidget(card);
    return section;
}

QWidget* SettingsView::buildGeneralContent()
{
    const LumaroLanguage language = m_language->interfaceLanguage();
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QWidget(content);
    row->setFixedHeight(38);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(20, 0, 14, 0);
    rowLayout->setSpacing(16);
    rowLayout->addWidget(settingsLabel(
        localized(language, "App language"), TextStyle::callout, QFont::Normal, LumaroStyle::primaryText(scheme), row));
    rowLayout->addStretch(1);
    // The button shows the selected language's name in the interface language. A language change
    // rebuilds the column, so the text is never updated in place.
    auto* button = new LanguageMenuButton(localizedDisplayName(language, m_language->selectedLanguage()), row);
    // The object name lets restoreFocus find the new button after a rebuild.
    button->setObjectName(QStringLiteral("languageMenu"));
    button->setAccessibleName(localized(language, "App language"));
    // A rebuild while the menu is open keeps the capsule in its open look.
    button->setMenuOpen(m_isLanguageMenuOpen);
    connect(button, &QAbstractButton::clicked, this, &SettingsView::openLanguageMenu);
    rowLayout->addWidget(button);
    m_languageButton = button;
    // The panel opens on this menu; Return still takes the panel's default (Done), as a popup
    // button leaves it; Space opens the menu.
    button->setProperty(leavesReturnToTheDefaultProperty, true);
    // The popup's anchor lies behind the button, along its leading edge; it takes no clicks.
    m_presenter = new LanguagePopupMenuPresenter(button, m_languageMenuPresentationID);
    // 168 by 28 matches the popup width set in openLanguageMenu and the capsule height.
    m_presenter->setGeometry(0, 0, 168, 28);
    m_presenter->lower();
    column->addWidget(row);

    column->addWidget(new SettingsDivider(20, content));

    auto* note = settingsLabel(localized(language,
                                   "Interface language updates immediately. AI explanations use the app "
                                   "language."),
        TextStyle::caption, QFont::Normal, LumaroStyle::secondaryText(scheme), content);
    note->setWordWrap(true);
    setWrappedText(note, note->text());
    note->setContentsMargins(20, 0, 20, 0);
    // The same 38-pixel minimum as the language row.
    note->setMinimumHeight(38);
    note->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(note);
    return content;
}

void SettingsView::openLanguageMenu()
{
    m_isLanguageMenuOpen = true;
    if (auto* button = qobject_cast<LanguageMenuButton*>(m_languageButton.data()))
        button->setMenuOpen(true);
    // The ID is raised on every opening, even without a presenter, and passed along in the config.
    ++m_languageMenuPresentationID;
    if (!m_presenter)
        return;
    const LumaroLanguage language = m_language->interfaceLanguage();
    LanguagePopupMenuPresenter::Config config;
    config.presentationID = m_languageMenuPresentationID;
    config.options = allCases<LumaroLanguage>();
    // As the button reads: a stored value this version does not know shows as English.
    config.selectedValue = rawValue(m_language->selectedLanguage());
    config.popupWidth = 168;
    // Titles are in the interface language as it was when the menu opened.
    config.titleForLanguage = [language](LumaroLanguage option) { return localizedDisplayName(language, option); };
    SettingsLanguageModel* model = m_language.get();
    // A choice goes through the model, whose languageChanged signal rebuilds the column, including
    // the button and presenter.
    config.onSelect = [model](LumaroLanguage chosen) { model->choose(chosen); };
    QPointer<SettingsView> self(this);
    // onDismiss may run after the view is gone, so it holds a QPointer and then does nothing.
    config.onDismiss = [self] {
        if (!self)
            return;
        self->m_isLanguageMenuOpen = false;
        // By then m_languageButton may point at a rebuilt button or at none, and the checked cast
        // handles both.
        if (auto* button = qobject_cast<LanguageMenuButton*>(self->m_languageButton.data()))
            button->setMenuOpen(false);
    };
    m_presenter->update(config);
}

void SettingsView::rebuildColumn()
{
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    // The top margin is 0 under a header title and 28 otherwise.
    layout->setContentsMargins(28, m_showsHeaderTitle ? 0 : 28, 28, 28);
    layout->setSpacing(20);
    if (m_showsHeaderTitle) {
        layout->addWidget(settingsLabel(localized(m_language->interfaceLanguage(), "Settings"), TextStyle::largeTitle,
            QFont::Bold, LumaroStyle::primaryText(scheme), column));
        layout->addSpacing(12);
    }
    layout->addWidget(buildSection(QStringLiteral("General"), buildGeneralContent()));
    auto* providers = new QWidget;
    auto* providersLayout = new QVBoxLayout(providers);
    providersLayout->setContentsMargins(0, 0, 0, 0);
    providersLayout->setSpacing(0);
    m_providersCard = providers;
    // Reset so that rebuildProviders does not remove content from the card of the old column.
    m_providersContent = nullptr;
    layout->addWidget(buildSection(QStringLiteral("AI Providers"), providers));
    layout->addStretch(1);

    // Read before the swap and set again after the new column and its providers exist, so the view
    // stays where it was.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // A language change rebuilds the column under the focused control: the same control of the
    // new column takes the focus back.
    QWidget* focused = QApplication::focusWidget();
    const QString focusName
        = focused && m_scroll->widget() && m_scroll->widget()->isAncestorOf(focused) ? focused->objectName() : QString();
    if (QWidget* old = m_scroll->takeWidget()) {
        // The old column may hold the button whose click brought us here: out of the tree now,
        // deleted once that click is over.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_scroll->setWidget(column);
    // Providers are filled in after setWidget, so orderTabStops inside rebuildProviders walks the
    // new column.
    rebuildProviders();
    m_scroll->verticalScrollBar()->setValue(scrolled);
    if (!focusName.isEmpty())
        restoreFocus(focusName);
}

void SettingsView::orderTabStops()
{
    // The footer is built before the column and each rebuild of the column or the providers
    // joins the end of the window's chain: in chain order the column's own controls come in the
    // order they are built, top to bottom.
    QList<QWidget*> stops;
    if (QWidget* column = m_scroll->widget()) {
        for (QWidget* w = column->nextInFocusChain(); w && w != column; w = w->nextInFocusChain()) {
            // Stops on a repeat, so a chain that never returns to the column cannot loop forever.
            if (stops.contains(w))
                break;
            // Only Tab-focusable widgets inside the column without a focus proxy count. The
            // column's controls come first in build order, then Cancel and Done.
            if (column->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                stops << w;
        }
    }
    for (QWidget* w : { static_cast<QWidget*>(m_cancel), static_cast<QWidget*>(m_done) })
        if (w)
            stops << w;
    // Pairwise chaining puts the stops in list order; with one stop or none, no call is made.
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Tab order is set again on each show, since the window may have reordered its chain since the
    // last rebuild.
    orderTabStops();
    // The panel opens on its first control (the language), not on whatever the window met first.
    QWidget* focus = window() ? window()->focusWidget() : nullptr;
    if (!(focus && isAncestorOf(focus)) && m_languageButton)
        m_languageButton->setFocus(Qt::OtherFocusReason);
}

void SettingsView::restoreFocus(const QString& name)
{
    QWidget* column = m_scroll->widget();
    if (!column)
        return;
    const auto usable = [column](QWidget* w) {
        // Usable means enabled, visible within the column and reachable by Tab.
        return w && w->isEnabled() && w->isVisibleTo(column) && (w->focusPolicy() & Qt::TabFocus);
    };
    QWidget* target = column->findChild<QWidget*>(name);
    if (!usable(target)) {
        // Gone with its provider: the first control of the same kind, else the column's first.
        target = nullptr;
        // The kind is the name up to its first colon plus the colon: "add:textToSpeech" gives
        // "add:". A name without a colon, such as "languageMenu", gives "languageMenu:", which
        // matches nothing, so the first usable control is chosen.
        const QString kind = name.section(u':', 0, 0) + u':';
        QWidget* first = nullptr;
        for (QWidget* w : column->findChildren<QWidget*>()) {
            if (!usable(w))
                continue;
            first = first ? first : w;
            if (!target && w->objectName().startsWith(kind))
                target = w;
        }
        target = target ? target : first;
    }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void SettingsView::rebuildProviders()
{
    // Nothing to fill until rebuildColumn has made a card.
    if (!m_providersCard)
        return;
    QWidget* focused = QApplication::focusWidget();
    // Only focus inside the old providers content is remembered; focus elsewhere is left alone.
    const QString focusName = focused && m_providersContent && m_providersContent->isAncestorOf(focused)
        ? focused->objectName()
        : QString();
    if (m_providersContent) {
        // Detached and deleted later, because the click that changed the section may come from a
        // button inside it.
        m_providersContent->hide();
        m_providersContent->setParent(nullptr);
        m_providersContent->deleteLater();
    }
    QWidget* content = buildProvidersContent();
    m_providersCard->layout()->addWidget(content);
    content->show();
    m_providersContent = content;
    orderTabStops();
    if (!focusName.isEmpty()) {
        // The same named control in the new content gets focus back if enabled; unlike
        // restoreFocus, there is no fallback.
        if (auto* again = content->findChild<QWidget*>(focusName); again && again->isEnabled())
            again->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* SettingsView::buildProvidersContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addProviderGroup(column, int(AIProviderPurpose::wordClips));
    column->addWidget(new SettingsDivider(20, content));
    addProviderGroup(column, int(AIProviderPurpose::textToSpeech));
    // A non-empty operation message adds a status line below both groups.
    const QString& message = m_section->providerOperationMessage();
    if (!message.isEmpty()) {
        column->addWidget(new SettingsDivider(20, content));
        QLabel* status = settingsLabel(message, TextStyle::caption, QFont::Normal,
            LumaroStyle::secondaryText(LumaroStyle::colorScheme(this)), content);
        status->setObjectName(QStringLiteral("providerStatusLine"));
        status->setWordWrap(true);
        setWrappedText(status, message);
        status->setContentsMargins(20, 14, 20, 14);
        // At most two lines; the whole message stays readable in its tip.
        status->setMaximumHeight(2 * status->fontMetrics().lineSpacing() + 28);
        status->setToolTip(message);
        status->setAccessibleName(message);
        status->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(status);
    }
    return content;
}

void SettingsView::addProviderGroup(QVBoxLayout* column, int purposeValue)
{
    const auto purpose = AIProviderPurpose(purposeValue);
    const LumaroLanguage language = m_language->interfaceLanguage();
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    AIProviderSettingsStore& store = m_section->store();
    // canAdd decides the add button's tip and enabled state and, for text-to-speech, whether the
    // limit notice shows.
    const bool canAdd = store.canAddProvider(purpose);
    QWidget* parent = column->parentWidget();
    const QString purposeName = rawValue(purpose);

    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 14, 14);
    row->setSpacing(8);
    row->addWidget(new SettingsSymbol(purpose == AIProviderPurpose::wordClips ? QStringLiteral("sparkles")
                                                                              : QStringLiteral("speaker.wave.2.fill"),
                       20, 15, header),
        0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(settingsLabel(settingsTitle(purpose, language), TextStyle::callout, QFont::DemiBold,
        LumaroStyle::primaryText(scheme), header));
    QLabel* description = settingsLabel(settingsDescription(purpose, language), TextStyle::caption, QFont::Normal,
        LumaroStyle::secondaryText(scheme), header);
    description->setWordWrap(true);
    setWrappedText(description, description->text());
    texts->addWidget(description);
    row->addLayout(texts, 1);
    // A disabled add button still shows the limit notice as its hover tip.
    auto* add = new AIProviderActionIconButton(
        canAdd ? addButtonHelpTitle(purpose, language) : textToSpeechLimitNotice(language), QStringLiteral("plus"),
        false, header);
    // Names of the form "add:<purpose>" let restoreFocus fall back to another add button.
    add->setObjectName(QStringLiteral("add:") + purposeName);
    add->setEnabled(canAdd);
    // purpose is captured by value because the button outlives this call.
    connect(add, &QAbstractButton::clicked, this, [this, purpose] { m_section->beginAdding(purpose); });
    row->addWidget(add);
    column->addWidget(header);

    if (purpose == AIProviderPurpose::textToSpeech && !canAdd) {
        column->addWidget(new SettingsDivider(20, parent));
        QLabel* notice = settingsLabel(textToSpeechLimitNotice(language), TextStyle::caption, QFont::Normal,
            LumaroStyle::secondaryText(scheme), parent);
        notice->setObjectName(QStringLiteral("limitNotice"));
        notice->setContentsMargins(48, 14, 20, 14);
        column->addWidget(notice);
    }

    const QList<AIProviderConfig> providers = store.providers(purpose);
    // A purpose with no providers shows a placeholder line and no rows.
    if (providers.isEmpty()) {
        column->addWidget(new SettingsDivider(20, parent));
        QLabel* empty = settingsLabel(noProviderConfiguredText(purpose, language), TextStyle::callout, QFont::Normal,
            LumaroStyle::secondaryText(scheme), parent);
        empty->setObjectName(QStringLiteral("empty:") + purposeName);
        empty->setContentsMargins(48, 14, 20, 14);
        column->addWidget(empty);
        return;
    }
    for (const AIProviderConfig& provider : providers) {
        column->addWidget(new SettingsDivider(20, parent));
        AIProviderSectionModel* section = m_section;
        AIProviderSettingsRow::Actions actions;
        // Each action captures the section pointer and its own copy of the provider, so a callback
        // does not depend on the local list.
        actions.onSetDefault = [section, provider, purpose] { section->makeDefault(provider, purpose); };
        actions.onTest = [section, provider] { section->testProvider(provider); };
        actions.onEdit = [section, provider] { section->beginEditing(provider); };
        actions.onDelete = [section, provider] { section->requestDeletion(provider); };
        // Only the provider whose id matches the section's running test is drawn as testing.
        const bool testing = m_section->testingProviderID() == provider.id;
        column->addWidget(new AIProviderSettingsRow(provider, testing, language, actions, scheme, parent));
    }
}

void SettingsView::syncSheets()
{
    const LumaroLanguage language = m_language->interfaceLanguage();
    const auto& draft = m_section->providerEditorDraft();
    // An editor opens when a draft exists and no sheet shows it; a draft with another id replaces
    // the open sheet.
    if (draft && (!m_editorSheet || m_editorSheet->draftID() != draft->id)) {
        if (QPointer<AIProviderEditorSheet> old = m_editorSheet) {
            // Cleared before reject, so the old sheet's finished handler sees it is no longer
            // current and does not call endEditing.
            m_editorSheet = nullptr;
            old->reject();
        }
        AIProviderSectionModel* section = m_section;
        auto* sheet = new AIProviderEditorSheet(
            *draft, language, [section](const AIProviderEditorDraft& d) { return section->saveProviderDraft(d); },
            LumaroStyle::colorScheme(this), this);
        QPointer<AIProviderEditorSheet> guard(sheet);
        // The focused control's name is kept so that focus can return to its rebuilt counterpart
        // when the sheet finishes.
        const QString opener = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        connect(sheet, &QDialog::finished, this, [this, guard, opener] {
            if (guard && m_editorSheet == guard) {
                m_editorSheet = nullptr;
                m_section->endEditing();
            }
            // Every finished sheet, current or replaced, is deleted later.
            if (guard)
                guard->deleteLater();
            // The control that opened the sheet was rebuilt meanwhile (a provider added or saved).
            if (!opener.isEmpty())
                restoreFocus(opener);
        });
        m_editorSheet = sheet;
        sheet->open();
    } else if (!draft && m_editorSheet) {
        QPointer<AIProviderEditorSheet> old = m_editorSheet;
        m_editorSheet = nullptr;
        old->reject();
    }

    const auto& pending = m_section->providerPendingDeletion();
    if (pending && (!m_deleteSheet || m_deleteSheet->providerID() != pending->id)) {
        if (QPointer<AIProviderDeleteConfirmationSheet> old = m_deleteSheet) {
            m_deleteSheet = nullptr;
            // A replaced confirmation sheet is deleted later rather than rejected, with the
            // pointer cleared first.
            old->deleteLater();
        }
        AIProviderSectionModel* section = m_section;
        auto* sheet = new AIProviderDeleteConfirmationSheet(
            *pending, language, [section] { section->cancelDeletion(); }, [section] { section->confirmDeletion(); },
            LumaroStyle::colorScheme(this), this);
        QPointer<AIProviderDeleteConfirmationSheet> guard(sheet);
        const QString opener = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        connect(sheet, &QDialog::finished, this, [this, guard, opener] {
            if (guard && m_deleteSheet == guard)
                m_deleteSheet = nullptr;
            if (guard)
                guard->deleteLater();
            if (!opener.isEmpty())
                restoreFocus(opener);
        });
        m_deleteSheet = sheet;
        sheet->open();
    } else if (!pending && m_deleteSheet && m_deleteSheet->isVisible()) {
        QPointer<AIProviderDeleteConfirmationSheet> old = m_deleteSheet;
        m_deleteSheet = nullptr;
        old->hide();
        old->deleteLater();
    }
}

void SettingsView::syncEscape()
{
    if (m_escape)
        m_escape->setEnabledForEscape(m_section->isEscapeEnabled());
}

void SettingsView::keyPressEvent(QKeyEvent* event)
{
    // Done is the panel's default action.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_done) {
        event->accept();
        closePanel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsView::changeEvent(QEvent* event)
{
    // A palette change rebuilds the column because label colours are fixed into each label's
    // palette when it is built. m_scroll guards against a change that arrives before build.
    if (event->type() == QEvent::PaletteChange && m_scroll)
        rebuildColumn();
    QWidget::changeEvent(event);
}

} // namespace lumaro
