#pragma once

// Acts on Tallivo's windows as the operator does: real key events and mouse clicks on
// the widgets found by their names.

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QWidget>

namespace operatorActions {

template <typename T> T *find(const QWidget *window, const QString &name)
{
    T *widget = window->findChild<T *>(name);
    if (!widget)
        qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return widget;
}

// Replaces the whole text of a field by typing, as an operator selecting all and typing
// over it would; an empty text is typed as a Backspace over the selection.
inline void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        for (const QChar c : text) {
            // A character off the keyboard's ASCII keys comes as an input method sends it:
            // a key event carrying its text.
            if (c.unicode() < 0x80)
                QTest::keyClick(field, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
}

inline void click(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
}

// One scripted operator action on the entry window: "field=text" types text over the
// field, "click:box" clicks the check box, "update" presses "Update Secondary Screen".
inline void perform(const QWidget *frmEntry, const QString &action)
{
    if (action == QLatin1String("update")) {
        QTest::mouseClick(find<QPushButton>(frmEntry, QStringLiteral("cmdUpdateSS")),
                          Qt::LeftButton);
    } else if (action.startsWith(QLatin1String("click:"))) {
        click(find<QCheckBox>(frmEntry, action.sliced(6)));
    } else {
        const qsizetype eq = action.indexOf(u'=');
        typeInto(find<QLineEdit>(frmEntry, action.first(eq)), action.sliced(eq + 1));
    }
}

// The text a label draws: its text as it stands when the label shows it as plain text, or
// what its rich text renders to (markup gone, entities resolved, a no-break space shown as
// the blank it is). Compared with what a caption should say, this catches a caption whose
// markup would be drawn as formatting, which neither text() alone nor an accessible name does.
inline QString drawnText(const QLabel *label)
{
    const Qt::TextFormat format = label->textFormat();
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (format == Qt::MarkdownText) {
        QTextDocument document;
        document.setMarkdown(label->text());
        return document.toPlainText();
    }
    if (!rich)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText().replace(QChar::Nbsp, u' ');
}

// What a screen reader reads for a caption: the text as shown.
inline QString spoken(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

} // namespace operatorActions
