/*
 * Wraps one line edit that holds a name. SetCompName and GetCompName set and read its text, and
 * CompNameChanged is emitted whenever the edit reports that editing has finished.
 */
#include "windows/QVLCompNameSettingsWidget.h"

#include "Ui_QVLCompNameSettingsWidget.h"

QVLCompNameSettingsWidget::QVLCompNameSettingsWidget(QWidget* parent)
    : QWidget(parent), m_Ui(new Ui_QVLCompNameSettingsWidget)
{
    m_Ui->setupUi(this);
    connect(m_Ui->edt_comp_name, &QLineEdit::editingFinished, this, &QVLCompNameSettingsWidget::CompNameChanged);
}

QVLCompNameSettingsWidget::~QVLCompNameSettingsWidget() { delete m_Ui; }

void QVLCompNameSettingsWidget::SetCompName(const QString& name) { m_Ui->edt_comp_name->setText(name); }

QString QVLCompNameSettingsWidget::GetCompName() const { return m_Ui->edt_comp_name->text(); }
