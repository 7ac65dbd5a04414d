/*
 * Readies the widget kit: registers its resources and maps the ArialMT font to whatever family
 * Arial resolves to.
 */
#include "widgets/WidgetsKit.h"

#include "QtUtils/QtUtilsResources.h"

#include <QtGui/QFont>
#include <QtGui/QFontInfo>

static void InitWidgetsQrc() { Q_INIT_RESOURCE(widgets); }

void InitWidgetsKit()
{
    // A static local runs the lambda once, however many times or threads call this.
    static const bool done = [] {
        InitWidgetsQrc();
        RegisterQtUtilsResources();
        const QString arial = QFontInfo(QFont(QStringLiteral("Arial"))).family();
        QFont::insertSubstitution(QStringLiteral("ArialMT"), arial);
        return true;
    }();
    (void)done;
}
