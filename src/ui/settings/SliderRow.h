#pragma once

#include <QWidget>

#include <functional>

class NumberField;
class QLabel;
class QSlider;

/// A row that edits one real of the settings model: the title, a number
/// field and the unit on top, a slider over the range under them, and the
/// range's bounds under the slider.
///
/// The row never holds the value itself: it reads it through `read` and
/// writes it through `write`, and showValue() brings the controls in line
/// after the model changed. Dragging the slider writes only values on the
/// steps (steppedValue()); a commit of the number field writes the typed
/// number rounded to a whole number and kept within the range, not rounded
/// to the step. Showing a value never writes it back, so 45 stays 45 in a row
/// stepped by 10. The slider takes the wheel only while it has the keyboard
/// focus; otherwise the wheel scrolls what holds the row.
class SliderRow : public QWidget {
    Q_OBJECT

public:
    struct Binding {
        std::function<double()> read;
        std::function<void(double)> write;
    };

    SliderRow(const QString& title, const QString& unit, Binding binding, int lower, int upper, int step,
        QWidget* parent = nullptr);

    /// What the slider writes for a position `x`: the nearest step (halves
    /// away from zero), kept within the range.
    static double steppedValue(double x, double step, double lower, double upper);

    /// Shows the model's value in the field and on the slider.
    void showValue();

    QString title() const { return m_title; }
    NumberField* field() const { return m_field; }
    QSlider* slider() const { return m_slider; }
    QLabel* titleLabel() const { return m_titleLabel; }

private:
    QString m_title;
    Binding m_binding;
    int m_lower;
    int m_upper;
    int m_step;
    QLabel* m_titleLabel = nullptr;
    NumberField* m_field = nullptr;
    QSlider* m_slider = nullptr;
};
