object Sample: TSampleForm
  Caption = 'Sample あ'
  Font.Style = []
  Anchors = [akTop, akRight]
  Left = -12
  object Button1: TButton
    OnClick = Button1Click
  end
end
