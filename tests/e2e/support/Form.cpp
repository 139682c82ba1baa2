/*
 * Reads a form description line by line, keeping a stack of open objects, and files every
 * whole-number property under the name of the object it stands in. The geometry queries are built
 * on number(), which throws for a missing entry, so a renamed control stops a test instead of
 * yielding a rectangle of zeros. The two accessors at the end each hold one parsed form for the
 * life of the process.
 */
#include "Form.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

namespace e2e {

namespace {

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

}

Form Form::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the form description %1").arg(path));
    Form form;
    form.m_path = path;
    const QRegularExpression objectLine(QStringLiteral("^\\s*object\\s+(\\w+)\\s*:"));
    // Both ends are anchored, so strings, sets and fractions such as 1.5 do not match. A dotted
    // name stays whole: "Font.Height = -11" is filed under "Font.Height".
    const QRegularExpression numberLine(QStringLiteral("^\\s*([\\w.]+)\\s*=\\s*(-?\\d+)\\s*$"));
    QStringList open;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (const QRegularExpressionMatch object = objectLine.match(line); object.hasMatch()) {
            open.append(object.captured(1));
            // The first object in the description is the form itself; clientSize() looks up its
            // numbers by this name.
            if (form.m_form.isEmpty())
                form.m_form = open.last();
        } else if (line.trimmed() == u"end") {
            if (!open.isEmpty())
                open.removeLast();
        } else if (const QRegularExpressionMatch number = numberLine.match(line); number.hasMatch() && !open.isEmpty()) {
            form.m_numbers[open.last()][number.captured(1)] = number.captured(2).toInt();
        }
    }
    if (form.m_form.isEmpty())
        fail(QStringLiteral("the form description %1 holds no object").arg(path));
    return form;
}

int Form::number(const QString& object, const QString& property) const
{
    const auto found = m_numbers.constFind(object);
    if (found == m_numbers.cend() || !found->contains(property))
        fail(QStringLiteral("%1 gives %2 no %3").arg(m_path, object, property));
    return found->value(property);
}

QSize Form::clientSize() const
{
    return QSize(number(m_form, QStringLiteral("ClientWidth")), number(m_form, QStringLiteral("ClientHeight")));
}

QRect Form::bounds(const QString& control) const
{
    return QRect(number(control, QStringLiteral("Left")), number(control, QStringLiteral("Top")),
        number(control, QStringLiteral("Width")), number(control, QStringLiteral("Height")));
}

QRect Form::boundsAnchoredRight(const QString& control, int clientWidth) const
{
    // With a designed client width of 400 and a current one of 500, a control at Left 300 moves to
    // 400.
    return bounds(control).translated(clientWidth - clientSize().width(), 0);
}

const Form& quillmarkForm()
{
    // Parsed on the first call only. If read() throws, the static stays uninitialised and the next
    // call tries again.
    static const Form form = Form::read(QStringLiteral(E2E_SOURCE_DIR "/quillmark/QuillmarkUnit.dfm"));
    return form;
}

const Form& tarnwickForm()
{
    static const Form form = Form::read(QStringLiteral(E2E_SOURCE_DIR "/tarnwick/Unit1.dfm"));
    return form;
}

}
