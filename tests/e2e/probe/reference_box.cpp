// A message box made straight with the toolkit, with a caption, an icon and a text given by the
// test: the independent answer that a program's box is compared with, pixel for pixel.
//
//   e2e_reference_box CAPTION none|stop TEXT_FILE
//
// TEXT_FILE holds the text as UTF-16 code units in the machine's byte order, so that a text
// with code units no UTF-8 carries (the escapes of undecodable file name bytes) arrives whole.

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 4 || (arguments[2] != u"none" && arguments[2] != u"stop")) {
        qCritical("usage: e2e_reference_box CAPTION none|stop TEXT_FILE");
        return 2;
    }
    QFile file(arguments[3]);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical("cannot read %s", qPrintable(arguments[3]));
        return 2;
    }
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);

    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(arguments[1]);
    box.setText(text);
    box.setIcon(arguments[2] == u"stop" ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    // A box is at least as wide as its caption and the title bar's buttons (120 pixels).
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    grid->addItem(new QSpacerItem(box.fontMetrics().horizontalAdvance(arguments[1]) + 120, 0), grid->rowCount(), 0, 1,
        grid->columnCount());
    return box.exec() == QMessageBox::Ok ? 0 : 1;
}
