object frm_progress: Tfrm_progress
  Left = 0
  Top = 0
  BorderIcons = []
  BorderStyle = bsDialog
  Caption = 'Getting frames'
  ClientHeight = 92
  ClientWidth = 300
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poMainFormCenter
  PixelsPerInch = 96
  TextHeight = 13
  OnCloseQuery = FormCloseQuery
  object lbl_count: TLabel
    Left = 12
    Top = 12
    Width = 276
    Height = 13
    AutoSize = False
    Caption = 'Pictures taken: 0 of 0'
  end
  object pb_progress: TProgressBar
    Left = 12
    Top = 32
    Width = 276
    Height = 16
    Min = 0
    Max = 100
    TabOrder = 1
  end
  object btn_cancel: TButton
    Left = 213
    Top = 58
    Width = 75
    Height = 25
    Cancel = True
    Caption = 'Cancel'
    TabOrder = 0
    OnClick = btn_cancelClick
  end
end
