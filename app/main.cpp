#include "app/MainUnit.h"
#include "app/StartupUnit.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    // Before anything else: the settings file belongs to the folder the program was started from.
    FixSettingsFileName(QString::fromLocal8Bit(argv[0]));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qxr5148-config"));
    SelectLanguage(app);

    QStringList extraPorts;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i)
        if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            extraPorts << args[++i];

    TfrmMain window(extraPorts);
    window.show();
    return app.exec();
}
