object frm_main: Tfrm_main
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  Caption = 'Framorix'
  ClientHeight = 514
  ClientWidth = 593
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Icon = 'MAINICON'
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  OnCreate = FormCreate
  OnClose = FormClose
  object a_bvl: TBevel
    Left = 7
    Top = 202
    Width = 338
    Height = 306
    Shape = bsFrame
  end
  object Label2: TLabel
    Left = 23
    Top = 196
    Width = 64
    Height = 13
    Caption = ' AVI Preview '
    Transparent = False
  end
  object Label4: TLabel
    Left = 358
    Top = 52
    Width = 85
    Height = 13
    Caption = 'Frame samples list'
    Transparent = True
  end
  object Label1: TLabel
    Left = 358
    Top = 465
    Width = 97
    Height = 13
    Caption = 'Frame sampling rate:'
    Transparent = True
  end
  object lbAVI: TListBox
    Left = 358
    Top = 72
    Width = 228
    Height = 384
    Style = lbOwnerDrawVariable
    Color = clBtnFace
    ItemHeight = 94
    TabOrder = 0
    OnClick = lbAVIClick
    OnDblClick = lbAVIDblClick
    OnDrawItem = lbAVIDrawItem
  end
  object DP: TPanel
    Left = 20
    Top = 215
    Width = 312
    Height = 280
    BevelOuter = bvLowered
    Caption = ''
    TabOrder = 1
  end
  object lbInfo: TListBox
    Left = 7
    Top = 52
    Width = 338
    Height = 137
    Style = lbOwnerDrawVariable
    ItemHeight = 19
    TabOrder = 2
    OnDrawItem = lbInfoDrawItem
  end
  object se1: TSpinEdit
    Left = 468
    Top = 461
    Width = 118
    Height = 26
    MaxValue = 10
    MinValue = 1
    Value = 1
    TabOrder = 3
    OnChange = se1Change
  end
  object ToolBar1: TToolBar
    Left = 0
    Top = 0
    Width = 593
    Height = 48
    AutoSize = True
    ButtonHeight = 44
    ButtonWidth = 61
    EdgeBorders = [ebTop, ebBottom]
    Flat = True
    Images = il1
    ShowCaptions = True
    TabOrder = 4
    object btn_open: TToolButton
      Left = 0
      Top = 0
      Caption = 'Open AVI'
      Hint = 'Open AVI file'
      ImageIndex = 0
      ParentShowHint = False
      ShowHint = True
      OnClick = btn_openClick
    end
    object btn_frame: TToolButton
      Left = 61
      Top = 0
      Caption = 'Get Frames'
      Enabled = False
      Hint = 'Get frames'
      ImageIndex = 1
      ParentShowHint = False
      ShowHint = True
      OnClick = btn_frameClick
    end
    object ToolButton5: TToolButton
      Left = 122
      Top = 0
      Width = 25
      Style = tbsSeparator
    end
    object btn_prev: TToolButton
      Left = 147
      Top = 0
      Caption = 'Preview'
      ImageIndex = 3
      OnClick = btn_prevClick
    end
    object ToolButton3: TToolButton
      Left = 208
      Top = 0
      Width = 25
      Style = tbsSeparator
    end
    object btn_about: TToolButton
      Left = 233
      Top = 0
      Caption = 'About ..'
      Hint = 'About ...'
      ImageIndex = 2
      ParentShowHint = False
      ShowHint = True
      OnClick = btn_aboutClick
    end
    object ToolButton1: TToolButton
      Left = 294
      Top = 0
      Width = 25
      Style = tbsSeparator
    end
    object btn_close: TToolButton
      Left = 319
      Top = 0
      Caption = 'Exit'
      ImageIndex = 4
      OnClick = btn_closeClick
    end
  end
  object mp1: TMediaPlayer
    Left = 358
    Top = 488
    Width = 197
    Height = 20
    VisibleButtons = [btPlay, btPause, btStop, btNext, btPrev, btStep, btBack]
    Display = DP
    TabOrder = 5
  end
  object od1: TOpenDialog
    Filter = 'Video files (*.avi *.mp4 *.m4v *.mkv *.mov *.webm)|*.avi;*.mp4;*.m4v;*.mkv;*.mov;*.webm|AVI files (*.avi)|*.avi|All files (*)|*'
    FilterIndex = 1
  end
  object il1: TImageList
    Width = 24
    Height = 24
    ResourceName = 'IL_MAIN'
  end
end
