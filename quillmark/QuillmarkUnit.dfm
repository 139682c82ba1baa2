object Form1: TForm1
  Left = 513
  Top = 251
  BorderIcons = [biSystemMenu]
  Caption = 'Form1'
  ClientHeight = 139
  ClientWidth = 242
  Color = clBtnFace
  Font.Charset = SHIFTJIS_CHARSET
  Font.Color = clWindowText
  Font.Height = -12
  Font.Name = 'ＭＳ Ｐゴシック'
  Font.Style = []
  HorzScrollBar.Visible = False
  VertScrollBar.Visible = False
  Position = poMainFormCenter
  Scaled = False
  PixelsPerInch = 96
  TextHeight = 12
  object Image1: TImage
    Left = 24
    Top = 16
    Width = 105
    Height = 77
    Stretch = True
    Transparent = True
  end
  object Button1: TButton
    Left = 161
    Top = 8
    Width = 75
    Height = 25
    Anchors = [akTop, akRight]
    Caption = '作成'
    TabOrder = 0
    OnClick = Button1Click
  end
  object Button2: TButton
    Left = 161
    Top = 40
    Width = 75
    Height = 25
    Anchors = [akTop, akRight]
    Caption = '拡大表示'
    TabOrder = 1
    OnClick = Button2Click
  end
end
