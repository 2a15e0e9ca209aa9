#include "Controls.h"

#include "ShapeWidget.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

const char *const SizeToTextProperty = "tallivoSizeToText";

void place(QWidget *widget, const QString &name, const TwipsRect &rect)
{
    widget->setObjectName(name);
    widget->setGeometry(toPixels(rect));
}

QString richTextFor(const AccessKeyText &text)
{
    // Rich text only to underline the access key; every character the operator typed is
    // escaped, and blanks are kept as typed rather than collapsed.
    const auto escaped = [](QStringView part) {
        return part.toString().toHtmlEscaped().replace(u' ', u"&nbsp;"_s);
    };
    const QStringView shown(text.shown);
    return escaped(shown.first(text.underlined)) + u"<u>"_s +
           escaped(shown.sliced(text.underlined, 1)) + u"</u>"_s +
           escaped(shown.sliced(text.underlined + 1));
}

// A push button outside a dialog ignores Return and Enter; operators expect the focused
// button to take them as it takes Space. They are handed on as Space, so a held key
// presses once and the press lands on release, exactly as Space does.
class PushButton final : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        handle(event, [this](QKeyEvent *key) { QPushButton::keyPressEvent(key); });
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        handle(event, [this](QKeyEvent *key) { QPushButton::keyReleaseEvent(key); });
    }

private:
    template <typename Base> static void handle(QKeyEvent *event, Base base)
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            base(event);
            return;
        }
        QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, u" "_s, event->isAutoRepeat(),
                        event->count());
        base(&space);
        event->setAccepted(space.isAccepted());
    }
};

} // namespace

bool Window::show()
{
    return change([](QWidget &window) {
        QWidget *const active = QApplication::activeWindow();
        window.show();
        // Some platforms (Qt's offscreen one among them) activate every window they show,
        // whatever it asks for; a window that must not take the focus hands it straight back.
        if (window.testAttribute(Qt::WA_ShowWithoutActivating) && active && active != &window &&
            QApplication::activeWindow() == &window)
            active->activateWindow();
    });
}

bool Window::hide()
{
    return change([](QWidget &window) { window.hide(); });
}

bool Window::setLeft(int twips)
{
    return change([twips](QWidget &w) { w.move(twipsToPixels(twips), w.y()); });
}

bool Window::setTop(int twips)
{
    return change([twips](QWidget &w) { w.move(w.x(), twipsToPixels(twips)); });
}

bool Window::setWidth(int twips)
{
    return change([twips](QWidget &w) { w.resize(twipsToPixels(twips), w.height()); });
}

bool Window::setHeight(int twips)
{
    return change([twips](QWidget &w) { w.resize(w.width(), twipsToPixels(twips)); });
}

AccessKeyText parseAccessKeys(QStringView caption)
{
    AccessKeyText result;
    result.shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != u'&') {
            result.shown.append(caption[i]);
            continue;
        }
        if (i + 1 < caption.size() && caption[i + 1] == u'&') {
            result.shown.append(u'&');
            ++i;
            continue;
        }
        // A lone marker: the next character, if any, is the access key. Only the first
        // one is underlined, as a label has a single access key.
        if (result.underlined < 0 && i + 1 < caption.size())
            result.underlined = result.shown.size();
    }
    return result;
}

bool Label::setCaption(const QString &caption)
{
    return change([&caption](QLabel &label) {
        const AccessKeyText text = parseAccessKeys(caption);
        if (text.underlined < 0) {
            label.setTextFormat(Qt::PlainText);
            label.setText(text.shown);
        } else {
            label.setTextFormat(Qt::RichText);
            label.setText(richTextFor(text));
        }
        // Screen readers read the caption as shown, not the markup or the markers.
        label.setAccessibleName(text.shown);
        if (label.property(SizeToTextProperty).toBool())
            label.resize(label.sizeHint());
    });
}

bool Label::setVisible(bool visible)
{
    return change([visible](QLabel &label) { label.setVisible(visible); });
}

std::optional<QString> Label::shownText() const
{
    return read([](const QLabel &label) { return label.accessibleName(); });
}

std::optional<bool> Label::isShown() const
{
    return read([](const QLabel &label) { return !label.isHidden(); });
}

std::optional<QString> TextBox::text() const
{
    return read([](const QLineEdit &edit) { return edit.text(); });
}

std::optional<bool> CheckBox::isChecked() const
{
    return read([](const QCheckBox &box) { return box.isChecked(); });
}

bool CheckBox::setChecked(bool checked)
{
    return change([checked](QCheckBox &box) { box.setChecked(checked); });
}

Label createLabel(QWidget *parent, const QString &name, const QString &caption,
                  const TwipsRect &rect, const LabelStyle &style)
{
    auto *label = new QLabel(parent);
    place(label, name, rect);
    label->setAlignment(style.alignment | Qt::AlignTop);
    label->setWordWrap(false);
    if (!style.face.isEmpty() || style.points > 0) {
        QFont font = label->font();
        if (!style.face.isEmpty())
            font.setFamilies({style.face});
        if (style.points > 0)
            font.setPointSizeF(style.points);
        font.setWeight(QFont::Normal);
        font.setItalic(false);
        font.setUnderline(false);
        label->setFont(font);
    }
    QPalette palette = label->palette();
    if (style.textColour)
        palette.setColor(QPalette::WindowText, *style.textColour);
    if (style.background) {
        palette.setColor(QPalette::Window, *style.background);
        label->setAutoFillBackground(true);
    }
    label->setPalette(palette);

    // The design box already is the size of the initial caption; measuring it again would
    // load the label's font at start-up for a window that may not be shown for a while.
    Label handle(label);
    (void)handle.setCaption(caption);
    label->setProperty(SizeToTextProperty, style.sizeToText);
    return handle;
}

TextBox createTextBox(QWidget *parent, const QString &name, const QString &text,
                      const TwipsRect &rect, const QString &accessibleName)
{
    auto *edit = new QLineEdit(text, parent);
    place(edit, name, rect);
    edit->setAccessibleName(accessibleName);
    return TextBox(edit);
}

CheckBox createCheckBox(QWidget *parent, const QString &name, const QString &caption,
                        const TwipsRect &rect, const QString &accessibleName,
                        std::optional<QColor> background)
{
    auto *box = new QCheckBox(caption, parent);
    place(box, name, rect);
    box->setAccessibleName(accessibleName);
    if (background) {
        // A button fills its background from the Button role, which styles paint other parts
        // with too; the Window role colours this box's background and nothing else.
        QPalette palette = box->palette();
        palette.setColor(QPalette::Window, *background);
        box->setPalette(palette);
        box->setBackgroundRole(QPalette::Window);
        box->setAutoFillBackground(true);
    }
    return CheckBox(box);
}

Button createButton(QWidget *parent, const QString &name, const QString &caption,
                    const TwipsRect &rect)
{
    auto *button = new PushButton(caption, parent);
    place(button, name, rect);
    return Button(button);
}

bool Button::addWindowShortcuts(const QList<QKeySequence> &keys)
{
    return change([&keys](QPushButton &button) {
        auto *action = new QAction(&button);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // A held key would otherwise press the button at the keyboard's repeat rate.
        action->setAutoRepeat(false);
        // Belongs to the button, so it is live exactly when the button could be clicked.
        button.addAction(action);
        QObject::connect(action, &QAction::triggered, &button, &QPushButton::click);
    });
}

bool Button::setDescription(const QString &description)
{
    return change([&description](QPushButton &button) {
        button.setToolTip(description);
        button.setAccessibleDescription(description);
    });
}

void createPicture(QWidget *parent, const QString &name, const QString &resource,
                   const TwipsRect &rect, const QString &accessibleName)
{
    auto *picture = new PictureWidget(resource, parent);
    place(picture, name, rect);
    picture->setAccessibleName(accessibleName);
}

} // namespace platform
