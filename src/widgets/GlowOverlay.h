#pragma once

#include <QWidget>

class QTimer;
class QVariantAnimation;

// Mouse-transparent layer over its parent that pulses an accent glow along the parent's edges
// while switched on or previewed.
class GlowOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit GlowOverlay(QWidget *parent);
    ~GlowOverlay() override;

    static constexpr int kPreviewMs = 3400;

    void setActive(bool on);
    bool isActive() const { return active; }
    void setWidthSetting(int value);
    void setDensitySetting(int value);
    int storedWidth() const { return widthSetting; }
    int storedDensity() const { return densitySetting; }
    void refreshColor();

    // Shows the values for a few seconds on every overlay whose parent is visible.
    static void preview(int width, int density);
    bool isPreviewing() const { return previewing; }

    // Width and density drawn now: the preview's while one runs, else the settings.
    int shownWidth() const;
    int shownDensity() const;
    void setPhase(double value);
    double currentPhase() const { return phase; }
    // 0 -> 1 -> 0 once per animation cycle.
    double pulse() const;
    // Band thickness and edge alpha at the current phase and size.
    int thickness() const;
    int edgeAlpha() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyVisibility();
    void endPreview();
    void coverParent();

    QVariantAnimation *anim = nullptr;
    QTimer *previewTimer = nullptr;
    int widthSetting = 50;
    int previewWidth = -1;
    int densitySetting = 100;
    int previewDensity = -1;
    bool previewing = false;
    double phase = 0;
    bool active = false;
};
