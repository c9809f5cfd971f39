object frm_prev: Tfrm_prev
  Left = 216
  Top = 129
  Width = 577
  Height = 518
  BorderStyle = bsSizeToolWin
  Caption = 'Preview'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -14
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poMainFormCenter
  PixelsPerInch = 120
  TextHeight = 16
  OnCreate = FormCreate
  OnShow = FormShow
  OnClose = FormClose
  OnDestroy = FormDestroy
  object _tool_main: TToolBar
    Left = 536
    Top = 0
    Width = 33
    Height = 470
    Align = alRight
    ButtonHeight = 25
    ButtonWidth = 25
    EdgeBorders = [ebLeft]
    Flat = True
    Images = ImageList1
    ShowCaptions = False
    TabOrder = 0
    object btn_plus: TToolButton
      Left = 0
      Top = 0
      Caption = 'btn_plus'
      ImageIndex = 0
      Tag = 0
      Wrap = True
      OnClick = btn_plusClick
    end
    object btn_minus: TToolButton
      Left = 0
      Top = 25
      Caption = 'btn_minus'
      ImageIndex = 1
      Tag = 1
      Wrap = True
      OnClick = btn_plusClick
    end
    object btn_prev: TToolButton
      Left = 0
      Top = 50
      Caption = 'btn_prev'
      ImageIndex = 3
      Tag = 2
      Wrap = True
      OnClick = btn_prevClick
    end
    object btn_next: TToolButton
      Left = 0
      Top = 75
      Caption = 'btn_next'
      ImageIndex = 4
      Tag = 3
      Wrap = True
      OnClick = btn_nextClick
    end
    object btn_exit: TToolButton
      Left = 0
      Top = 100
      Caption = 'Exit'
      Hint = 'Exit'
      ImageIndex = 2
      ParentShowHint = False
      ShowHint = True
      Wrap = True
      OnClick = btn_exitClick
    end
  end
  object sb_prev: TScrollBox
    Left = 0
    Top = 0
    Width = 536
    Height = 470
    Align = alClient
    TabOrder = 1
    object Image1: TImage
      Left = 1
      Top = 1
      Width = 591
      Height = 591
      Center = True
    end
  end
  object s_bar: TStatusBar
    Left = 0
    Top = 470
    Width = 569
    Height = 20
    SimplePanel = True
    SimpleText = '  Zoom :'
  end
  object ImageList1: TImageList
    Width = 16
    Height = 16
    ResourceName = 'IL_PREV'
  end
end
