// A window that shows the end-to-end harness works before the real programs do: a known
// client size, a red square at a known place, and a button that appends a line to a file.
//
//   e2e_probe_window FILE [X Y]
//
// X and Y, where given, are where the window asks to be put on the screen.

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2 && argc != 4) {
        qCritical("usage: e2e_probe_window FILE [X Y]");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Probe"));
    window.setFixedSize(240, 120);
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));

    QWidget square(&window);
    square.setGeometry(10, 70, 30, 30);
    square.setAutoFillBackground(true);
    square.setPalette(QPalette(Qt::red));

    QPushButton button(QStringLiteral("Write"), &window);
    button.setGeometry(130, 10, 100, 30);
    QObject::connect(&button, &QPushButton::clicked, [&] {
        QFile file(output);
        if (!file.open(QIODevice::Append) || file.write("clicked\n") != 8)
            qCritical("cannot write %s", qPrintable(output));
    });

    if (argc == 4)
        window.move(QString::fromLocal8Bit(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]).toInt());
    window.show();
    return application.exec();
}
