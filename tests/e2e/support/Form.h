#pragma once
// Where a program's form description puts its window and controls, read from the description
// itself, so that the harness clicks where the program draws.
//  [X] The objects and their whole-number properties (Left, Top, Width, Height, ClientWidth,
//      ClientHeight); other properties are skipped.
//  [ ] Strings, sets, nested properties beyond their names: the harness needs none of them.

#include <QHash>
#include <QRect>
#include <QSize>
#include <QString>

namespace e2e {

class Form {
public:
    // Reads the description at path; throws std::runtime_error when it cannot be read or
    // holds no object.
    static Form read(const QString& path);

    // The designed client size of the form itself.
    QSize clientSize() const;
    // A control's rectangle in client coordinates, as designed; throws for an unknown control.
    QRect bounds(const QString& control) const;
    // A control anchored to the top and right edges, in a client area clientWidth wide: it
    // keeps its designed distance to the right edge.
    QRect boundsAnchoredRight(const QString& control, int clientWidth) const;
    // The whole-number property of an object; throws when the object or property is missing.
    int number(const QString& object, const QString& property) const;

private:
    QString m_path;
    QString m_form;
    QHash<QString, QHash<QString, int>> m_numbers;
};

// The form descriptions of the two programs, beside their sources.
const Form& quillmarkForm();
const Form& tarnwickForm();

}
