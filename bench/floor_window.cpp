// The toolkit's floor: a bare Qt Widgets window with one button, the size of Tarnwick's and
// with its caption, and nothing of the layer.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Form1"));
    window.setFixedSize(244, 82);
    QPushButton button(QStringLiteral("バッチ処理"), &window);
    button.setGeometry(52, 26, 145, 25);
    window.show();
    return app.exec();
}
