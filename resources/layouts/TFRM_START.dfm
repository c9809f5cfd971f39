object frm_start: Tfrm_start
  Left = 0
  Top = 0
  BorderIcons = []
  BorderStyle = bsNone
  ClientHeight = 220
  ClientWidth = 179
  Color = clBlack
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  OnCreate = FormCreate
  object Shape1: TShape
    Left = 0
    Top = 0
    Width = 179
    Height = 220
    Align = alClient
    Brush.Style = bsClear
    Pen.Color = clYellow
    Pen.Width = 2
  end
  object i_start: TImage
    Left = 14
    Top = 12
    Width = 148
    Height = 148
    AutoSize = True
  end
  object Label1: TLabel
    Left = 28
    Top = 170
    Width = 129
    Height = 29
    AutoSize = True
    Caption = 'Framorix'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clYellow
    Font.Height = -24
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
    Transparent = True
    Layout = tlCenter
  end
  object Label2: TLabel
    Left = 25
    Top = 198
    Width = 136
    Height = 13
    AutoSize = True
    Caption = 'made by Quorvel, 2026'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clYellow
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
    Transparent = True
    Layout = tlCenter
  end
end
