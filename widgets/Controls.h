#pragma once

// The widgets room: the thin layer between Tallivo's windows and Qt Widgets. Control
// handles that report a control gone instead of touching a dangling widget (this file),
// twips (Twips.h), shapes (ShapeWidget.h), window services and notices' placement
// (Services.h, TaskBar.h), and the notices about saving and the event (StoreNotice.h,
// EventNotice.h), which turn the statuses they are handed into words.

#include "Twips.h"

#include <QCheckBox>
#include <QColor>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <optional>

class QWidget;

namespace platform {

// Handles to controls. A handle outlives nothing: once its widget is gone, every read
// gives no answer and every write returns false, which the computing routines treat as a
// failing step.

class Window
{
public:
    Window() = default;
    explicit Window(QWidget *widget) : m_widget(widget) {}

    [[nodiscard]] bool show();
    [[nodiscard]] bool hide();
    [[nodiscard]] bool setLeft(int twips);
    [[nodiscard]] bool setTop(int twips);
    [[nodiscard]] bool setWidth(int twips);
    [[nodiscard]] bool setHeight(int twips);
    [[nodiscard]] QWidget *widget() const { return m_widget; }

private:
    template <typename Change> bool place(Change change)
    {
        if (!m_widget)
            return false;
        change(m_widget.data());
        return true;
    }

    QPointer<QWidget> m_widget;
};

class Label
{
public:
    Label() = default;
    explicit Label(QLabel *label) : m_label(label) {}

    // "&" marks an access key: a single "&" is not shown and underlines the character after
    // it, "&&" shows one "&". Everything else is shown exactly as given, never as markup.
    [[nodiscard]] bool setCaption(const QString &caption);
    [[nodiscard]] bool setVisible(bool visible);
    // The caption as the window shows it, markers resolved.
    [[nodiscard]] std::optional<QString> shownText() const;
    // Whether the label is shown when its window is.
    [[nodiscard]] std::optional<bool> isShown() const;
    [[nodiscard]] QLabel *widget() const { return m_label; }

private:
    QPointer<QLabel> m_label;
};

class TextBox
{
public:
    TextBox() = default;
    explicit TextBox(QLineEdit *edit) : m_edit(edit) {}

    [[nodiscard]] std::optional<QString> text() const;
    [[nodiscard]] QLineEdit *widget() const { return m_edit; }

    // Runs handler after every change of the text: typing, deleting, pasting or code.
    template <typename Receiver, typename Handler>
    void onChange(Receiver *receiver, Handler handler) const
    {
        QObject::connect(m_edit, &QLineEdit::textChanged, receiver, std::move(handler));
    }

private:
    QPointer<QLineEdit> m_edit;
};

class CheckBox
{
public:
    CheckBox() = default;
    explicit CheckBox(QCheckBox *box) : m_box(box) {}

    [[nodiscard]] std::optional<bool> isChecked() const;
    [[nodiscard]] bool setChecked(bool checked);
    [[nodiscard]] QCheckBox *widget() const { return m_box; }

    // Runs handler after every toggle by mouse or keyboard, with the new state in place.
    template <typename Receiver, typename Handler>
    void onClick(Receiver *receiver, Handler handler) const
    {
        QObject::connect(m_box, &QCheckBox::clicked, receiver, std::move(handler));
    }

private:
    QPointer<QCheckBox> m_box;
};

class Button
{
public:
    Button() = default;
    explicit Button(QPushButton *button) : m_button(button) {}

    [[nodiscard]] QPushButton *widget() const { return m_button; }

    // Keys that press the button from anywhere in its window, leaving the focus where it
    // is. A held key presses it once.
    [[nodiscard]] bool addWindowShortcuts(const QList<QKeySequence> &keys);
    // What the button does, for its tooltip and for screen readers.
    [[nodiscard]] bool setDescription(const QString &description);

    // Runs handler on every press: a click, or Space, Return or Enter while it has the
    // focus (on release, once however long the key is held), or one of its shortcuts.
    template <typename Receiver, typename Handler>
    void onClick(Receiver *receiver, Handler handler) const
    {
        QObject::connect(m_button, &QPushButton::clicked, receiver, std::move(handler));
    }

private:
    QPointer<QPushButton> m_button;
};

struct LabelStyle
{
    Qt::Alignment alignment = Qt::AlignLeft;
    // Empty: the platform's default face and size.
    QString face;
    qreal points = 0;
    std::optional<QColor> textColour;
    // Unset: transparent, so whatever lies beneath shows through.
    std::optional<QColor> background;
    // The label takes the size of its text after every caption change, keeping left and top;
    // its box as created is the size of its initial caption.
    bool sizeToText = false;
};

// The "&" access-key rule: the text as shown, and the index in it of the underlined
// character (-1 for none).
struct AccessKeyText
{
    QString shown;
    qsizetype underlined = -1;
};
[[nodiscard]] AccessKeyText parseAccessKeys(QStringView caption);

[[nodiscard]] Label createLabel(QWidget *parent, const QString &name, const QString &caption,
                                const TwipsRect &rect, const LabelStyle &style = {});
[[nodiscard]] TextBox createTextBox(QWidget *parent, const QString &name, const QString &text,
                                    const TwipsRect &rect, const QString &accessibleName);
[[nodiscard]] CheckBox createCheckBox(QWidget *parent, const QString &name, const QString &caption,
                                      const TwipsRect &rect, const QString &accessibleName,
                                      std::optional<QColor> background = std::nullopt);
[[nodiscard]] Button createButton(QWidget *parent, const QString &name, const QString &caption,
                                  const TwipsRect &rect);
// A picture from the program's resources, stretched to fill its box exactly.
void createPicture(QWidget *parent, const QString &name, const QString &resource,
                   const TwipsRect &rect, const QString &accessibleName);

} // namespace platform
