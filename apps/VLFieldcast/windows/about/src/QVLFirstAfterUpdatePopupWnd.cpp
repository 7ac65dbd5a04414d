/*
 * Builds the after-update form into a frameless dialog. The form leaves OK unwired, so the
 * constructor connects it to OnOKClick, which closes the popup.
 */
#include "about/QVLFirstAfterUpdatePopupWnd.h"

#include "Ui_QVLFirstAfterUpdatePopupWnd.h"
#include "about/AboutResources.h"

QVLFirstAfterUpdatePopupWnd::QVLFirstAfterUpdatePopupWnd(QWidget* parent)
    : QDialog(parent), m_Ui(new Ui_QVLFirstAfterUpdatePopupWnd)
{
    InitAboutResources();
    m_Ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    connect(m_Ui->btn_ok, SIGNAL(clicked()), this, SLOT(OnOKClick()));
}

QVLFirstAfterUpdatePopupWnd::~QVLFirstAfterUpdatePopupWnd() { delete m_Ui; }

void QVLFirstAfterUpdatePopupWnd::OnOKClick() { close(); }
