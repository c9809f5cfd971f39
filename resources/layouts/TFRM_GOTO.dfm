object frm_goto: Tfrm_goto
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'Go to Frame'
  ClientHeight = 116
  ClientWidth = 272
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poMainFormCenter
  PixelsPerInch = 96
  TextHeight = 13
  object lbl_prompt: TLabel
    Left = 12
    Top = 10
    Width = 248
    Height = 13
    AutoSize = False
    Caption = 'Frame number (from 0) or time (1:02.5, 00:01:02.500, 62.5s):'
  end
  object ed_position: TEdit
    Left = 12
    Top = 28
    Width = 248
    Height = 21
    TabOrder = 0
  end
  object lbl_message: TLabel
    Left = 12
    Top = 54
    Width = 248
    Height = 26
    AutoSize = False
    WordWrap = True
    Caption = ''
  end
  object btn_ok: TButton
    Left = 104
    Top = 84
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    TabOrder = 1
    OnClick = btn_okClick
  end
  object btn_cancel: TButton
    Left = 185
    Top = 84
    Width = 75
    Height = 25
    Cancel = True
    Caption = 'Cancel'
    ModalResult = 2
    TabOrder = 2
  end
end
