#pragma once

#include <QLineEdit>

#include <optional>

/// The number field of a slider row: a borderless, right-aligned line edit
/// on a small well, showing its value as a whole number.
///
/// Every commit (Return, or the focus leaving after an edit) applies the
/// submit rule: the typed number rounded half away from zero, then kept
/// within the range. Text that is not a number leaves the value alone and
/// shows it again.
class NumberField : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int fieldWidth = 56;
    static constexpr int fieldHeight = 24;
    static constexpr int cornerRadius = 6;

    NumberField(double lower, double upper, QWidget* parent = nullptr);

    /// The value as the field shows it: no fraction digits, no grouping.
    static QString format(double value);
    /// The submit rule for typed `text`: the rounded, clamped number, or
    /// nothing when the text is not a number.
    static std::optional<double> submitted(const QString& text, double lower, double upper);

    /// Shows `value` (unless it is already shown).
    void showValue(double value);

signals:
    /// A commit produced `value` (already rounded and clamped).
    void committed(double value);
    /// A commit of text that is not a number: show the value again.
    void rejected();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void commit();

    double m_lower;
    double m_upper;
};
