/*
 * A settings section with a quality radio group and a frame-rate radio group. Quality is the index
 * of the checked button in a fixed three-button order, and frame rate is 1 for full speed and 0
 * for half speed. Clicks on either group are forwarded as QualityChanged or FramerateChanged.
 */
#include "windows/QVLEncoderSettingsWidget.h"

#include "Ui_QVLEncoderSettingsWidget.h"

QVLEncoderSettingsWidget::QVLEncoderSettingsWidget(QWidget* parent)
    : QWidget(parent), m_Ui(new Ui_QVLEncoderSettingsWidget)
{
    m_Ui->setupUi(this);
    // This order sets the quality index: 0 is 1080 high quality, 1 is high and 2 is normal.
    m_QualityButtons = {m_Ui->rbtnHighQuality1080, m_Ui->rbtnHighQuality, m_Ui->rbtnNormalQuality};
    connect(m_Ui->QualityGroup, &QButtonGroup::idClicked, this, &QVLEncoderSettingsWidget::QualityChanged);
    connect(m_Ui->FramerateGroup, &QButtonGroup::idClicked, this, &QVLEncoderSettingsWidget::FramerateChanged);
}

QVLEncoderSettingsWidget::~QVLEncoderSettingsWidget() { delete m_Ui; }

void QVLEncoderSettingsWidget::SetQuality(int quality)
{
    // An out-of-range quality leaves the current check unchanged.
    if (quality >= 0 && quality < static_cast<int>(m_QualityButtons.size()))
        m_QualityButtons[static_cast<std::size_t>(quality)]->setChecked(true);
}

int QVLEncoderSettingsWidget::GetQuality() const
{
    for (std::size_t i = 0; i < m_QualityButtons.size(); ++i) {
        if (m_QualityButtons[i]->isChecked())
            return static_cast<int>(i);
    }
    // If no quality button is checked, 1 is reported.
    return 1;
}

void QVLEncoderSettingsWidget::SetFramerate(int framerate)
{
    // 0 selects half speed and any positive value full speed. A negative value checks neither.
    m_Ui->rbtnHalfSpeed->setChecked(framerate == 0);
    m_Ui->rbtnFullSpeed->setChecked(framerate > 0);
}

int QVLEncoderSettingsWidget::GetFramerate() const { return m_Ui->rbtnFullSpeed->isChecked() ? 1 : 0; }
