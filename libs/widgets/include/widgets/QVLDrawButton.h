#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QPushButton>

#include <array>

// A push button that paints each of its eight looks (normal, under the pointer, pressed, disabled;
// unchecked or checked) once into a cached picture: a stretched background, its icon and its text.
class QVLDrawButton : public QPushButton {
    Q_OBJECT

public:
    enum EVlStyle {
        VlStyle_Default = 0,
        VlStyle_DarkGray = 1,
        VlStyle_Red = 2,
        VlStyle_Green = 3,
        VlStyle_Blue = 4,
        VlStyle_Gray = 5,
        VlStyle_Yellow = 6,
        VlStyle_NoBorder = 7,
        VlStyleCount = 8
    };
    Q_ENUM(EVlStyle)

    enum EIconPos { IconPos_NoIcon = 0, IconPos_IconOnly = 1, IconPos_Left = 2, IconPos_Top = 3, IconPosCount = 4 };
    Q_ENUM(EIconPos)

    Q_PROPERTY(EVlStyle vlStyle READ vlStyle WRITE setVlStyle)
    Q_PROPERTY(EVlStyle vlBlinkStyle READ vlBlinkStyle WRITE setVlBlinkStyle)
    Q_PROPERTY(EIconPos iconPos READ iconPos WRITE setIconPos)
    Q_PROPERTY(int paddingLeft READ paddingLeft WRITE setPaddingLeft)
    Q_PROPERTY(int paddingTop READ paddingTop WRITE setPaddingTop)
    Q_PROPERTY(int paddingRight READ paddingRight WRITE setPaddingRight)
    Q_PROPERTY(int paddingBottom READ paddingBottom WRITE setPaddingBottom)

    explicit QVLDrawButton(QWidget* parent = nullptr);

    EVlStyle vlStyle() const { return m_VlStyle; }
    void setVlStyle(EVlStyle style);
    EVlStyle vlBlinkStyle() const { return m_VlBlinkStyle; }
    void setVlBlinkStyle(EVlStyle style);
    EIconPos iconPos() const { return m_IconPos; }
    void setIconPos(EIconPos pos);
    int paddingLeft() const { return m_Padding[0]; }
    void setPaddingLeft(int value) { SetPadding(0, value); }
    int paddingTop() const { return m_Padding[1]; }
    void setPaddingTop(int value) { SetPadding(1, value); }
    int paddingRight() const { return m_Padding[2]; }
    void setPaddingRight(int value) { SetPadding(2, value); }
    int paddingBottom() const { return m_Padding[3]; }
    void setPaddingBottom(int value) { SetPadding(3, value); }

    void SetIcon(const QIcon& icon);

    QSize minimumSizeHint() const override;

    // The font every text of the button is drawn in.
    QFont ButtonFont() const;
    // 0-3 normal, under the pointer, pressed, disabled; 4 more when checked (or not checkable).
    int StateIndex() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetStyle(EVlStyle& member, EVlStyle style);
    void SetPadding(int side, int value);
    // Empties the cache; the next paint draws afresh.
    void ClearCache();
    // Empties the cache and schedules a repaint.
    void Invalidate();
    // The text the button draws: none when it shows its icon only.
    QString ShownText() const;
    QImage DrawState(int state);
    QRect DrawIcon(QPainter& painter, QRect content, int state) const;
    void DrawText(QPainter& painter, QRect content, int state);
    int StyleRow() const;

    EVlStyle m_VlStyle = VlStyle_Default;
    EVlStyle m_VlBlinkStyle = VlStyle_Red;
    EIconPos m_IconPos = IconPos_Left;
    std::array<int, 4> m_Padding{{5, 5, 5, 5}};
    bool m_AutoPadding = true;
    QString m_DrawnText; // the shown text of the cached pictures
    std::array<QImage, 8> m_States;
};
