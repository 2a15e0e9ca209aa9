#pragma once

// The widgets room: the thin layer between Tallivo's windows and Qt Widgets. Control
// handles that report a control gone instead of touching a dangling widget (this file),
// twips (Twips.h), shapes (ShapeWidget.h), window services and notices' placement
// (Services.h, TaskBar.h), and the one notice about saving and the event (Notice.h),
// which turns the statuses it is handed into words (StoreStatusText.h).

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
#include <type_traits>
#include <utility>

class QWidget;

namespace platform {

// Handles to controls. A handle outlives nothing: once its widget is gone, every read
// gives no answer and every write returns false, which the computing routines treat as a
// failing step.
template <typename Widget> class Handle
{
public:
    Handle() = default;
    explicit Handle(Widget *widget) : m_widget(widget) {}

    [[nodiscard]] Widget *widget() const { return m_widget; }

protected:
    // What the widget answers, or nothing once it is gone.
    template <typename Read>
    [[nodiscard]] auto read(Read read) const -> std::optional<std::invoke_result_t<Read, Widget &>>
    {
        if (!m_widget)
            return std::nullopt;
        return read(*m_widget);
    }

    // Makes the change; false once the widget is gone.
    template <typename Change> [[nodiscard]] bool change(Change change) const
    {
        if (!m_widget)
            return false;
        change(*m_widget);
        return true;
    }

    // Runs handler after every signal of the widget's.
    template <typename Signal, typename Receiver, typename Handler>
    void connectTo(Signal signal, Receiver *receiver, Handler handler) const
    {
        QObject::connect(m_widget.data(), signal, receiver, std::move(handler));
    }

private:
    QPointer<Widget> m_widget;
};

class Window : public Handle<QWidget>
{
public:
    using Handle::Handle;

    [[nodiscard]] bool show();
    [[nodiscard]] bool hide();
    [[nodiscard]] bool setLeft(int twips);
    [[nodiscard]] bool setTop(int twips);
    [[nodiscard]] bool setWidth(int twips);
    [[nodiscard]] bool setHeight(int twips);
};

class Label : public Handle<QLabel>
{
public:
    using Handle::Handle;

    // "&" marks an access key: a single "&" is not shown and underlines the character after
    // it, "&&" shows one "&". Everything else is shown exactly as given, never as markup.
    [[nodiscard]] bool setCaption(const QString &caption);
    [[nodiscard]] bool setVisible(bool visible);
    // The caption as the window shows it, markers resolved.
    [[nodiscard]] std::optional<QString> shownText() const;
    // Whether the label is shown when its window is.
    [[nodiscard]] std::optional<bool> isShown() const;
};

class TextBox : public Handle<QLineEdit>
{
public:
    using Handle::Handle;

    [[nodiscard]] std::optional<QString> text() const;

    // Runs handler after every change of the text: typing, deleting, pasting or code.
    template <typename Receiver, typename Handler>
    void onChange(Receiver *receiver, Handler handler) const
    {
        connectTo(&QLineEdit::textChanged, receiver, std::move(handler));
    }
};

class CheckBox : public Handle<QCheckBox>
{
public:
    using Handle::Handle;

    [[nodiscard]] std::optional<bool> isChecked() const;
    [[nodiscard]] bool setChecked(bool checked);

    // Runs handler after every toggle by mouse or keyboard, with the new state in place.
    template <typename Receiver, typename Handler>
    void onClick(Receiver *receiver, Handler handler) const
    {
        connectTo(&QCheckBox::clicked, receiver, std::move(handler));
    }
};

class Button : public Handle<QPushButton>
{
public:
    using Handle::Handle;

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
        connectTo(&QPushButton::clicked, receiver, std::move(handler));
    }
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
