// The toolkit's floor: a bare Qt Widgets window with one button, the size of Tarnwick's, and
// nothing of the layer. Its button's caption is ASCII, which the default font draws without
// looking for a fallback face; built as floor_window_japanese, the caption is Tarnwick's.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Form1"));
    window.setFixedSize(244, 82);
#ifdef FLOOR_JAPANESE_CAPTION
    QPushButton button(QStringLiteral("バッチ処理"), &window);
#else
    QPushButton button(QStringLiteral("Batch"), &window);
#endif
    button.setGeometry(52, 26, 145, 25);
    window.show();
    return app.exec();
}
