object frm_about: Tfrm_about
  Left = 0
  Top = 0
  BorderIcons = []
  BorderStyle = bsToolWindow
  Caption = 'About ...'
  ClientHeight = 264
  ClientWidth = 431
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -14
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poMainFormCenter
  PixelsPerInch = 120
  TextHeight = 16
  OnShow = FormShow
  OnHide = FormHide
  object _splash: TImage
    Left = 8
    Top = 8
    Width = 329
    Height = 249
    AutoSize = False
    Stretch = False
    Center = False
  end
  object Button1: TButton
    Left = 344
    Top = 8
    Width = 81
    Height = 25
    Caption = '&OK'
    ModalResult = 1
    TabOrder = 0
  end
  object Label1: TLabel
    Left = 156
    Top = 21
    Width = 170
    Height = 48
    Alignment = taCenter
    AutoSize = False
    Caption = 'Example how to read all frames from AVI file. (c) Quorvel'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -15
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
    Transparent = True
    WordWrap = True
  end
  object Label2: TLabel
    Left = 172
    Top = 75
    Width = 140
    Height = 48
    Alignment = taCenter
    AutoSize = False
    Caption = 'Its source is on the maker''s home page.'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -15
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
    Transparent = True
    WordWrap = True
  end
end
