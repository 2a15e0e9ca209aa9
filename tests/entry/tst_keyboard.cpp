/*
 * Presses keys in the data entry window and counts its published signal, to settle which keys
 * publish, from where and how often. Each row opens a fresh window and makes it active, then
 * focuses a widget and sends keys while a QSignalSpy listens; most tests also check that the focus
 * stayed put. Return, keypad Enter and Space are expected to publish on the button, while Ctrl
 * with either Enter key, or F5, does so from the count fields. Held keys are sent event by event,
 * single ones with keyClick.
 */
#include "FrmEntry.h"
#include "Operator.h"
#include "WarningWatcher.h"

#include <QSignalSpy>

#include <memory>

using namespace Qt::StringLiterals;
using namespace operatorActions;

namespace {

const QStringList CountFields = {u"txtYellow_Red"_s,  u"txtRed_Red"_s,  u"txtPenalties_Red"_s,
                                 u"txtYellow_Blue"_s, u"txtRed_Blue"_s, u"txtPenalties_Blue"_s};

// The name serves the row titles; code and modifiers are what the events carry.
struct Key
{
    const char *name;
    Qt::Key code;
    Qt::KeyboardModifiers modifiers;
};

const Key Return{"Return", Qt::Key_Return, Qt::NoModifier};
// Key_Enter is a different code from Key_Return and comes with the keypad modifier, so a shortcut
// written for one does not cover the other.
const Key KeypadEnter{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier};
const Key Space{"Space", Qt::Key_Space, Qt::NoModifier};
const Key CtrlReturn{"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier};
const Key CtrlKeypadEnter{"Ctrl+keypad Enter", Qt::Key_Enter,
                          Qt::ControlModifier | Qt::KeypadModifier};
const Key F5{"F5", Qt::Key_F5, Qt::NoModifier};

// simulateEvent() is handed its text explicitly, so the text a key carries has to be supplied.
// Modifiers play no part: Ctrl+Return also gets a carriage return here, while F5 gets nothing.
QString keyText(Qt::Key code)
{
    switch (code) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return u"\r"_s;
    case Qt::Key_Space:
        return u" "_s;
    default:
        return QString();
    }
}

// One key event as the platform delivers it: a held key repeats as pairs of press and
// release that both say they are auto-repeats, between one real press and one real release.
void send(QWidget *widget, const Key &key, bool press, bool autoRepeat)
{
    QTest::simulateEvent(widget, press, key.code, key.modifiers, keyText(key.code), autoRepeat);
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void keyOnButtonPublishes_data();
    void keyOnButtonPublishes();
    void shortcutPublishesFromCountField_data();
    void shortcutPublishesFromCountField();
    void enterElsewherePublishesNothing_data();
    void enterElsewherePublishesNothing();
    void heldKeyPublishesOncePerPress_data();
    void heldKeyPublishesOncePerPress();
    void shortcutWarnsAsTheButtonDoes_data();
    void shortcutWarnsAsTheButtonDoes();
    void buttonNamesItsShortcut();

private:
    QWidget *focused(const QString &name) const;
    std::unique_ptr<tallivo::FrmEntry> m_frm;
};

// Being exposed would not be enough: focusWidget() stays null until the window is active, and the
// tests compare against it.
void TestKeyboard::init()
{
    m_frm = std::make_unique<tallivo::FrmEntry>();
    m_frm->show();
    QApplication::setActiveWindow(m_frm.get());
    QVERIFY(QTest::qWaitForWindowActive(m_frm.get()));
}

void TestKeyboard::cleanup()
{
    m_frm.reset();
}

// Returns the widget so that a test can send it keys and check afterwards that the focus is still
// there.
QWidget *TestKeyboard::focused(const QString &name) const
{
    QWidget *widget = find<QWidget>(m_frm.get(), name);
    widget->setFocus();
    return widget;
}

void TestKeyboard::keyOnButtonPublishes_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    for (const Key &key : {Return, KeypadEnter, Space})
        QTest::newRow(key.name) << key.code << key.modifiers;
}

// The exact count matters: 0 would mean the key was ignored, 2 that it was answered twice.
void TestKeyboard::keyOnButtonPublishes()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QSignalSpy published(m_frm.get(), &tallivo::FrmEntry::published);
    QWidget *button = focused(u"cmdUpdateSS"_s);
    QTest::keyClick(button, key, modifiers);
    QCOMPARE(published.size(), 1);
    QCOMPARE(QApplication::focusWidget(), button);
}

void TestKeyboard::shortcutPublishesFromCountField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    for (const QString &field : CountFields)
        for (const Key &key : {CtrlReturn, CtrlKeypadEnter, F5})
            QTest::addRow("%s in %s", key.name, qPrintable(field))
                << field << key.code << key.modifiers;
}

// Typing 4 first gives the field a text that could be lost. The shortcut must leave both text and
// focus alone, so the operator can go on typing.
void TestKeyboard::shortcutPublishesFromCountField()
{
    QFETCH(QString, field);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QLineEdit *edit = find<QLineEdit>(m_frm.get(), field);
    typeInto(edit, u"4"_s);
    QSignalSpy published(m_frm.get(), &tallivo::FrmEntry::published);
    QTest::keyClick(edit, key, modifiers);
    QCOMPARE(published.size(), 1);
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->text(), u"4"_s);
}

void TestKeyboard::enterElsewherePublishesNothing_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    for (const QString &name : {u"txtYellow_Red"_s, u"txtTeamNo1_Blue"_s, u"txtMatchNo"_s,
                                u"chkHang1_Red"_s, u"chkShowSS"_s})
        for (const Key &key : {Return, KeypadEnter})
            QTest::addRow("%s in %s", key.name, qPrintable(name))
                << name << key.code << key.modifiers;
}

// If Enter triggered the button as a dialog's default button does, it would show here as a signal.
void TestKeyboard::enterElsewherePublishesNothing()
{
    QFETCH(QString, widget);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QSignalSpy published(m_frm.get(), &tallivo::FrmEntry::published);
    QWidget *target = focused(widget);
    // Either cast may give null, and the matching check at the end is then skipped. The text is
    // remembered because the fields start with different contents.
    auto *edit = qobject_cast<QLineEdit *>(target);
    auto *box = qobject_cast<QCheckBox *>(target);
    const QString textBefore = edit ? edit->text() : QString();
    QTest::keyClick(target, key, modifiers);
    QCOMPARE(published.size(), 0);
    QCOMPARE(QApplication::focusWidget(), target);
    if (edit)
        QCOMPARE(edit->text(), textBefore);
    if (box)
        QVERIFY(!box->isChecked());
}

// Rows with two presses test the way back: whatever holds off the repeats has to let the next real
// press through.
void TestKeyboard::heldKeyPublishesOncePerPress_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("presses");
    for (const Key &key : {Return, KeypadEnter, Space, CtrlReturn}) {
        QTest::addRow("%s held on the button", key.name)
            << u"cmdUpdateSS"_s << key.code << key.modifiers << 1;
        QTest::addRow("%s held on the button, twice", key.name)
            << u"cmdUpdateSS"_s << key.code << key.modifiers << 2;
    }
    for (const Key &key : {CtrlReturn, F5})
        QTest::addRow("%s held in txtYellow_Red", key.name)
            << u"txtYellow_Red"_s << key.code << key.modifiers << 2;
}

// Each real press is followed by five auto-repeat pairs, so two presses send 12 press and 12
// release events, of which 2 may publish. Buttons normally act on the release of Space and
// shortcuts on the press, so either half of a repeat could wrongly publish.
void TestKeyboard::heldKeyPublishesOncePerPress()
{
    QFETCH(QString, widget);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, presses);
    QSignalSpy published(m_frm.get(), &tallivo::FrmEntry::published);
    QWidget *target = focused(widget);
    // The name stays empty because send() does not read it.
    const Key held{"", key, modifiers};
    for (int press = 0; press < presses; ++press) {
        send(target, held, true, false);
        for (int repeat = 0; repeat < 5; ++repeat) {
            send(target, held, false, true);
            send(target, held, true, true);
        }
        send(target, held, false, false);
    }
    QCOMPARE(published.size(), presses);
    QCOMPARE(QApplication::focusWidget(), target);
}

// The button's row is the reference; the two shortcut rows must give the same result from a field.
void TestKeyboard::shortcutWarnsAsTheButtonDoes_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Return on the button") << u"cmdUpdateSS"_s << Return.code << Return.modifiers;
    QTest::newRow("Ctrl+Return in txtRed_Red")
        << u"txtRed_Red"_s << CtrlReturn.code << CtrlReturn.modifiers;
    QTest::newRow("F5 in txtPenalties_Blue") << u"txtPenalties_Blue"_s << F5.code << F5.modifiers;
}

void TestKeyboard::shortcutWarnsAsTheButtonDoes()
{
    QFETCH(QString, widget);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    // An emptied count fails its publish step; the operator must hear of it however the
    // publish was asked for.
    typeInto(find<QLineEdit>(m_frm.get(), u"txtYellow_Blue"_s), QString());
    // Spy and watcher start after the field is emptied, so they count what the key press causes
    // and nothing earlier.
    QSignalSpy published(m_frm.get(), &tallivo::FrmEntry::published);
    WarningWatcher watcher;
    QWidget *target = focused(widget);
    QTest::keyClick(target, key, modifiers);
    // The signal still comes once although a step failed, so it does not mean that the whole
    // publish succeeded.
    QCOMPARE(published.size(), 1);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().owner, m_frm.get());
    // The widget that gets the keyboard back once the box is gone. Which window is active
    // then is the display's business: the offscreen platform here can leave none, a real
    // display gives the entry window back, as the X server run shows.
    QCOMPARE(m_frm->focusWidget(), target);
}

// The tool tip and the description for screen readers must be the same text. It names the keys
// literally, so changing a shortcut means changing this string too.
void TestKeyboard::buttonNamesItsShortcut()
{
    QWidget *button = find<QPushButton>(m_frm.get(), u"cmdUpdateSS"_s);
    const QString expected = u"Publish to the audience window (Ctrl+Return, F5)"_s;
    QCOMPARE(button->toolTip(), expected);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    // The query can return null, and the next line dereferences the result.
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Description), expected);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
