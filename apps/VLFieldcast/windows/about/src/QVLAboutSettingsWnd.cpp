/*
 * Wraps the about form: builds it, makes the window frameless, lets callers set the name and
 * version labels, and opens the maker's site from the visit button.
 */
#include "about/QVLAboutSettingsWnd.h"

#include "AboutLinks.h"
#include "Ui_QVLAboutSettingsWnd.h"
#include "about/AboutResources.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

QVLAboutSettingsWnd::QVLAboutSettingsWnd(QWidget* parent) : QDialog(parent), m_Ui(new Ui_QVLAboutSettingsWnd)
{
    // Resources are registered before setupUi, so the style sheet's button pictures resolve.
    InitAboutResources();
    m_Ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    connect(m_Ui->btn_visit_website, SIGNAL(clicked()), this, SLOT(OnVisitWebsiteClick()));
}

QVLAboutSettingsWnd::~QVLAboutSettingsWnd() { delete m_Ui; }

void QVLAboutSettingsWnd::SetVersionText(const QString& text) { m_Ui->lbl_version->setText(text); }

void QVLAboutSettingsWnd::SetProductName(const QString& name) { m_Ui->lbl_name->setText(name); }

void QVLAboutSettingsWnd::OnVisitWebsiteClick() { QDesktopServices::openUrl(QUrl(QStringLiteral(VL_MAKER_SITE))); }
